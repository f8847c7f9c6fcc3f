#pragma once

// Our network SDK stand-in for the Hikvision thermal camera. The camera's protocol is
// not public, so the devices are simulated in this process (see hcnetsim.h for how a
// test or a demonstration sets them up): login by address, port, user and password,
// configuration records by command number with fixed sizes, thermometry reads, and a
// live stream delivered to a callback on a thread of the stream's own.
//
// Records the stand-in gives meaning to (offsets in bytes, little-endian):
//   100  (get, 132 bytes)   byte 124: channel count (1, or 2 = visible + thermal)
//   3216 (device, 116)      byte 9: resolution code, or word 36 when >= 255
//   3624/3625 (std, 8168)   the preset: rule k at 8 + 204 k (byte 0 enabled, byte 111
//                           0 point / 1 area, point floats 112/116, area: word 120 =
//                           point count, float pairs from 124), coordinates 0..1
//   23001 (get, 44; the "channel" is the rule id k + 1) floats: 0 max, 4 min, 8 average
// Every other documented record (3368/3369, 3305/3306, 1002/1003, 3621/3622, 6766) is
// stored and returned as written. A set command's record is its get command's + 1.
//
// Threads: every call may come from any thread; stream callbacks run on the stream's
// thread, and NET_DVR_StopRealPlay waits for it.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    NET_DVR_NOERROR = 0,
    NET_DVR_PASSWORD_ERROR = 1,
    NET_DVR_NOINIT = 3,
    NET_DVR_NETWORK_FAIL_CONNECT = 7,
    NET_DVR_PARAMETER_ERROR = 17,
    NET_DVR_NOSUPPORT = 23,
    NET_DVR_USERNOTEXIST = 47,

    NET_DVR_SYSHEAD = 1,
    NET_DVR_STREAMDATA = 2,
};

typedef struct {
    uint8_t serialNumber[48];
    uint8_t reserved[208];
} NET_DVR_DEVICEINFO;

typedef struct {
    int32_t channel;
    uint32_t streamType; // 0 main stream
    uint32_t linkMode;
    void* window; // never drawn into
    uint8_t reserved[64];
} NET_DVR_PREVIEWINFO;

typedef struct {
    const void* condition;
    uint32_t conditionSize;
    const void* input;
    uint32_t inputSize;
    void* output;
    uint32_t outputSize;
    void* status;
    uint32_t statusSize;
} NET_DVR_STD_CONFIG;

typedef void (*NET_DVR_REALDATA_CALLBACK)(
    int32_t playHandle, uint32_t dataType, const uint8_t* data, uint32_t size, void* user);

// Calls return 1 (or a handle >= 0) on success, 0 (or -1) on failure with
// NET_DVR_GetLastError telling why (per thread).
int NET_DVR_Init(void);
int NET_DVR_Cleanup(void);
uint32_t NET_DVR_GetLastError(void);
int NET_DVR_GetLocalIP(char addresses[16][16], uint32_t* count, int* bind);
int NET_DVR_SetValidIP(uint32_t index, int bind);
int NET_DVR_SetConnectTime(uint32_t wait_ms, uint32_t attempts);
int NET_DVR_SetReconnect(uint32_t interval_ms, int enable);
int NET_DVR_SetLogToFile(uint32_t level, const char* directory, int autoDelete);
int NET_DVR_SetLogPrint(int print);
int32_t NET_DVR_Login_V40(
    const char* address, uint16_t port, const char* user, const char* password, NET_DVR_DEVICEINFO* info);
int NET_DVR_Logout(int32_t user);
int NET_DVR_GetDVRConfig(
    int32_t user, uint32_t command, int32_t channel, void* output, uint32_t outputSize, uint32_t* returned);
int NET_DVR_SetDVRConfig(
    int32_t user, uint32_t command, int32_t channel, const void* input, uint32_t inputSize);
int NET_DVR_GetDeviceConfig(int32_t user, uint32_t command, uint32_t count, const void* condition,
    uint32_t conditionSize, void* status, void* output, uint32_t outputSize);
int NET_DVR_GetSTDConfig(int32_t user, uint32_t command, NET_DVR_STD_CONFIG* config);
int NET_DVR_SetSTDConfig(int32_t user, uint32_t command, NET_DVR_STD_CONFIG* config);
int NET_DVR_FocusOnePush(int32_t user, int32_t channel);
int32_t NET_DVR_RealPlay_V40(
    int32_t user, const NET_DVR_PREVIEWINFO* preview, NET_DVR_REALDATA_CALLBACK callback, void* callbackUser);
int NET_DVR_StopRealPlay(int32_t playHandle);

#ifdef __cplusplus
}
#endif
