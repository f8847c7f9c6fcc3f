#pragma once

// Our player SDK stand-in for the Hikvision thermal camera: a decoding port takes the
// stream the network SDK delivers and hands decoded YV12 pictures to a display
// callback on a decoder thread of its own, one per playing port.
//
// Stream format (what the network SDK stand-in sends): the system header is
// "HKSM" followed by little-endian uint32 width and height; every data block is one
// picture: "HKPF", width, height (uint32 LE), then width x height x 3 / 2 bytes of
// YV12 (Y plane, V plane, U plane). A block of another size is dropped.
//
// Threads: the calls from any thread; the display callback on the port's decoder
// thread. After PlayM4_Stop returns the callback is not called again.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PLAYM4_MAX_PORTS = 32,
    PLAYM4_STREAM_REALTIME = 0,
    PLAYM4_ERR_ORDER = 2,
    PLAYM4_ERR_PARAMETER = 3,
    PLAYM4_ERR_BUFFER_OVERFLOW = 11, // the decoder's input queue is full
    PLAYM4_FRAME_YV12 = 3,
    PLAYM4_QUEUE_BLOCKS = 8,
};

typedef struct PLAYM4_FRAME_INFO {
    int32_t width;
    int32_t height;
    int32_t type; // PLAYM4_FRAME_YV12
} PLAYM4_FRAME_INFO;

typedef void (*PLAYM4_DISPLAY_CALLBACK)(
    int32_t port, const uint8_t* picture, int32_t size, const PLAYM4_FRAME_INFO* info, long user);

// 1 on success, 0 on failure (PlayM4_GetLastError says why).
int PlayM4_GetPort(int32_t* port);
int PlayM4_FreePort(int32_t port);
int PlayM4_SetStreamOpenMode(int32_t port, int32_t mode);
int PlayM4_OpenStream(int32_t port, const uint8_t* header, int32_t headerSize, int32_t bufferSize);
int PlayM4_CloseStream(int32_t port);
int PlayM4_SetDisplayCallBackEx(int32_t port, PLAYM4_DISPLAY_CALLBACK callback, long user);
int PlayM4_SetDisplayBuf(int32_t port, int32_t frames);
// window: ignored (no window is ever drawn into).
int PlayM4_Play(int32_t port, void* window);
int PlayM4_Stop(int32_t port);
int PlayM4_InputData(int32_t port, const uint8_t* data, int32_t size);
int32_t PlayM4_GetLastError(int32_t port);

#ifdef __cplusplus
}
#endif
