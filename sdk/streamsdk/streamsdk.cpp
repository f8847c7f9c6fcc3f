/*
 * Receives raw 16-bit frames over TCP on a thread per stream and hands them to a callback. The
 * receiver connects, sends the path, then reads a header and its pixel data in turn until
 * something fails, and after a pause connects again. Starting fills in the stream's settings
 * before the thread exists, so the thread reads them without a lock; the stop flag is the one
 * field both sides share while it runs, guarded by the mutex. Stopping sets that flag, wakes the
 * pause and joins the thread.
 */
#include "streamsdk.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct streamsdk_stream {
    sockaddr_in address{};
    std::string path;
    // The cap for a single recv call and not for a frame; a larger frame is put together from
    // several reads.
    size_t maxRead = 65536;
    streamsdk_frame_callback callback = nullptr;
    void* user = nullptr;
    std::thread receiver;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
};

namespace {

uint32_t readLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

bool stopped(streamsdk_stream* s)
{
    std::lock_guard<std::mutex> guard(s->lock);
    return s->stop;
}

// Reads exactly `length` bytes; false on stop, end of connection, error or silence.
bool readFully(streamsdk_stream* s, int fd, uint8_t* out, size_t length)
{
    size_t done = 0;
    // Starts anew with each call and moves with each byte received, so a slow but steady sender is
    // not taken for a silent one.
    auto lastByte = std::chrono::steady_clock::now();
    while (done < length) {
        if (stopped(s))
            return false;
        pollfd p{fd, POLLIN, 0};
        // Waits in steps of 100 ms so that a stop is noticed soon even when no data comes. The
        // silence limit is checked when a step passes without data.
        const int ready = poll(&p, 1, 100);
        if (ready < 0)
            return false;
        if (ready == 0) {
            if (std::chrono::steady_clock::now() - lastByte > std::chrono::milliseconds(STREAMSDK_SILENCE_MS))
                return false;
            continue;
        }
        const ssize_t got = recv(fd, out + done, std::min(length - done, s->maxRead), 0);
        // Zero means that the camera closed the connection, a negative value an error. Either way
        // the partly read data is given up.
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
        lastByte = std::chrono::steady_clock::now();
    }
    return true;
}

int connectTo(streamsdk_stream* s)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The send time-out bounds the connect too, so a stop waits at most a second.
    const int flags = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &flags, sizeof flags);
    // One second and no microseconds.
    timeval tv{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&s->address), sizeof s->address) != 0) {
        close(fd);
        return -1;
    }
    const std::string request = s->path + "\n";
    // MSG_NOSIGNAL makes a closed peer show up as an error here; otherwise SIGPIPE could end the
    // process. A partial send counts as failure, since the camera would not get the closing
    // newline.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

void receive(streamsdk_stream* s)
{
    // Both buffers live outside the loops so that their memory is reused from frame to frame.
    std::vector<uint8_t> raw;
    std::vector<uint16_t> values;
    while (!stopped(s)) {
        const int fd = connectTo(s);
        bool hadFrames = false;
        if (fd >= 0) {
            for (;;) {
                uint8_t header[STREAMSDK_HEADER_BYTES];
                uint32_t width = 0, height = 0, sequence = 0;
                // A bad header ends the connection, because the stream has no other mark from
                // which to find the next frame's start.
                if (!readFully(s, fd, header, sizeof header)
                    || streamsdk_decode_header(header, &width, &height, &sequence) != 0)
                    break;
                const size_t count = size_t(width) * height;
                // Two bytes per value: 640 x 480 needs 614400 bytes. The header check limits each
                // side to 4096, so this is at most 32 MiB.
                raw.resize(count * 2);
                values.resize(count);
                if (!readFully(s, fd, raw.data(), raw.size()))
                    break;
                for (size_t i = 0; i < count; ++i)
                    values[i] = uint16_t(raw[2 * i] | raw[2 * i + 1] << 8);
                hadFrames = true;
                s->callback(0, values.data(), int(width), int(height), sequence, s->user);
            }
            close(fd);
        }
        // The loss is reported once for a connection that delivered a frame. Failed attempts while
        // the camera is away stay silent, and so does an end caused by a stop.
        if (hadFrames && !stopped(s))
            s->callback(1, nullptr, 0, 0, 0, s->user);
        std::unique_lock<std::mutex> guard(s->lock);
        // A stop ends this pause at once. The predicate also covers a stop set just before the
        // wait began.
        s->wake.wait_for(guard, std::chrono::milliseconds(STREAMSDK_RETRY_MS), [s] { return s->stop; });
    }
}

} // namespace

streamsdk_stream* streamsdk_create_stream(const char* host, int port)
{
    if (!host || port <= 0 || port > 65535)
        return nullptr;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host, &address.sin_addr) != 1)
        return nullptr;
    auto* stream = new streamsdk_stream;
    stream->address = address;
    return stream;
}

int streamsdk_start_stream(streamsdk_stream* stream, const char* path, int max_packet_size,
    streamsdk_frame_callback callback, void* user)
{
    // A joinable receiver means the stream is already started. A newline within the path would end
    // the request early on the wire.
    if (!stream || !path || !callback || stream->receiver.joinable() || std::strlen(path) > 255
        || std::strchr(path, '\n'))
        return -1;
    stream->path = path;
    // Zero or less keeps the current limit, which is 65536 unless an earlier start changed it.
    if (max_packet_size > 0)
        stream->maxRead = static_cast<size_t>(max_packet_size);
    stream->callback = callback;
    stream->user = user;
    stream->stop = false;
    stream->receiver = std::thread(receive, stream);
    return 0;
}

void streamsdk_stop_stream(streamsdk_stream* stream)
{
    if (!stream || !stream->receiver.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(stream->lock);
        // Set under the lock so that the receiver cannot miss the wake-up between testing the flag
        // and going to sleep.
        stream->stop = true;
    }
    stream->wake.notify_all();
    // Waits for a callback in progress, so this must not be called from the callback itself.
    // Afterwards the thread is no longer joinable, and the stream may be started again.
    stream->receiver.join();
}

void streamsdk_destroy_stream(streamsdk_stream* stream)
{
    if (!stream)
        return;
    streamsdk_stop_stream(stream);
    delete stream;
}

void streamsdk_encode_header(
    uint8_t out[STREAMSDK_HEADER_BYTES], uint32_t width, uint32_t height, uint32_t sequence)
{
    writeLe32(out, STREAMSDK_MAGIC);
    writeLe32(out + 4, width);
    writeLe32(out + 8, height);
    writeLe32(out + 12, sequence);
}

int streamsdk_decode_header(
    const uint8_t in[STREAMSDK_HEADER_BYTES], uint32_t* width, uint32_t* height, uint32_t* sequence)
{
    const uint32_t w = readLe32(in + 4);
    const uint32_t h = readLe32(in + 8);
    // The outputs are written only after all checks pass, so a refused header leaves the caller's
    // values as they were.
    if (readLe32(in) != STREAMSDK_MAGIC || w < 1 || h < 1 || w > STREAMSDK_MAX_SIDE || h > STREAMSDK_MAX_SIDE)
        return -1;
    *width = w;
    *height = h;
    *sequence = readLe32(in + 12);
    return 0;
}
