#pragma once

// Our raw frame stream of the REST thermal camera: connects to the camera's stream
// port, asks for one stream by path and calls back with every raw 16-bit frame.
// A broken or silent connection is reopened by the stream itself every
// STREAMSDK_RETRY_MS until the stream is stopped, so frames simply resume when the
// camera comes back.
//
// Wire format (both directions over one TCP connection):
//   client -> camera: the stream path as text, ended by '\n' (at most 255 bytes);
//   camera -> client: frames, each a 16-byte header of four little-endian uint32
//     (magic 0x4654524D "MRTF", width, height, sequence number), followed by
//     width x height little-endian uint16 values, rows top to bottom.
// Width and height are 1..STREAMSDK_MAX_SIDE; anything else ends the connection.
//
// Threads: each started stream runs one receiving thread of its own, which calls the
// callback. Stop and destroy on the thread that created the stream; after
// streamsdk_stop_stream returns the callback is not called again.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct streamsdk_stream streamsdk_stream;

enum {
    STREAMSDK_HEADER_BYTES = 16,
    STREAMSDK_MAGIC = 0x4654524D,
    STREAMSDK_MAX_SIDE = 4096,
    STREAMSDK_RETRY_MS = 500,
    STREAMSDK_SILENCE_MS = 3000, // no byte for this long: the connection is reopened
};

// status 0: data holds width x height values in host order, valid during the call.
// Status 1: the connection was lost (data null).
typedef void (*streamsdk_frame_callback)(
    int status, const uint16_t* data, int width, int height, uint32_t sequence, void* user);

// Null when the host is not an IPv4 address or the port is out of range.
streamsdk_stream* streamsdk_create_stream(const char* host, int port);
// 0 when the receiving thread runs; max_packet_size is the largest read it makes.
int streamsdk_start_stream(streamsdk_stream* stream, const char* path, int max_packet_size,
    streamsdk_frame_callback callback, void* user);
void streamsdk_stop_stream(streamsdk_stream* stream);
void streamsdk_destroy_stream(streamsdk_stream* stream);

// The frame header, for cameras and simulators that speak the format.
void streamsdk_encode_header(
    uint8_t out[STREAMSDK_HEADER_BYTES], uint32_t width, uint32_t height, uint32_t sequence);
// 0 when the header is well formed.
int streamsdk_decode_header(
    const uint8_t in[STREAMSDK_HEADER_BYTES], uint32_t* width, uint32_t* height, uint32_t* sequence);

#ifdef __cplusplus
}
#endif
