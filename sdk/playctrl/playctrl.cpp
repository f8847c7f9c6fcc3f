/*
 * Passes picture blocks from a feeding caller to a display callback through a fixed table of
 * ports. A caller takes a port, opens it with the stream header, starts it and feeds it blocks;
 * the port's thread checks each queued block and hands its picture on unchanged. One mutex guards
 * the whole table and is released while a callback runs. Both playing and feeding need an open
 * stream, but feeding may begin before playing.
 */
#include "playctrl.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Port {
    bool taken = false;
    bool open = false;
    int32_t width = 0;
    int32_t height = 0;
    PLAYM4_DISPLAY_CALLBACK callback = nullptr;
    long user = 0;
    int32_t lastError = 0;
    std::deque<std::vector<uint8_t>> queue;
    bool playing = false;
    std::thread decoder;
};

std::mutex lock;
// Shared by the decoders of all ports, so it is signalled with notify_all: notify_one could wake a
// thread whose own port has nothing to do.
std::condition_variable wake;
std::array<Port, PLAYM4_MAX_PORTS> ports;

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Returns null for a number out of range or a port not taken. The caller must hold the lock, and
// the pointer is to be used only while it is held.
Port* find(int32_t port)
{
    return port >= 0 && port < PLAYM4_MAX_PORTS && ports[static_cast<size_t>(port)].taken
        ? &ports[static_cast<size_t>(port)]
        : nullptr;
}

// Returns 0 so that callers can record the error and leave in one statement. With a null port
// there is nowhere to store the error. A later success does not clear it.
int fail(Port* p, int32_t error)
{
    if (p)
        p->lastError = error;
    return 0;
}

void decode(int32_t index)
{
    Port& p = ports[static_cast<size_t>(index)];
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [&] { return !p.playing || !p.queue.empty(); });
        // Tested before the queue is touched, so blocks still waiting at a stop are not shown.
        // They stay queued until the stream is closed or the port is handed out anew.
        if (!p.playing)
            return;
        std::vector<uint8_t> block = std::move(p.queue.front());
        p.queue.pop_front();
        // Copied under the lock because another thread may replace them while the callback runs; a
        // change takes effect from the next block.
        const PLAYM4_DISPLAY_CALLBACK callback = p.callback;
        const long user = p.user;
        // YV12 takes 12 bits per pixel: 640 x 480 gives 460800 bytes, so a matching block is
        // 460812 bytes with its 12-byte header.
        const size_t picture = size_t(p.width) * size_t(p.height) * 3 / 2;
        if (!callback || block.size() != 12 + picture || std::memcmp(block.data(), "HKPF", 4) != 0
            || le32(block.data() + 4) != uint32_t(p.width) || le32(block.data() + 8) != uint32_t(p.height))
            continue;
        const PLAYM4_FRAME_INFO info{p.width, p.height, PLAYM4_FRAME_YV12};
        // The callback runs unlocked so that it may call this API itself and does not hold up
        // other ports. The block and info are locals, so the pointers it gets are valid only
        // during the call.
        guard.unlock();
        callback(index, block.data() + 12, static_cast<int32_t>(picture), &info, user);
        guard.lock();
    }
}

} // namespace

int PlayM4_GetPort(int32_t* port)
{
    std::lock_guard<std::mutex> guard(lock);
    for (int32_t i = 0; i < PLAYM4_MAX_PORTS; ++i) {
        Port& p = ports[static_cast<size_t>(i)];
        // Assigning over a joinable std::thread terminates the process, so a slot that still owns
        // a thread is passed over.
        if (!p.taken && !p.decoder.joinable()) {
            p = Port();
            p.taken = true;
            *port = i;
            return 1;
        }
    }
    return 0;
}

int PlayM4_FreePort(int32_t port)
{
    PlayM4_Stop(port);
    std::lock_guard<std::mutex> guard(lock);
    Port* p = find(port);
    if (!p)
        return 0;
    p->taken = false;
    return 1;
}

int PlayM4_SetStreamOpenMode(int32_t port, int32_t mode)
{
    std::lock_guard<std::mutex> guard(lock);
    Port* p = find(port);
    return p && mode == PLAYM4_STREAM_REALTIME ? 1 : fail(p, PLAYM4_ERR_PARAMETER);
}

int PlayM4_OpenStream(int32_t port, const uint8_t* header, int32_t headerSize, int32_t /*bufferSize*/)
{
    std::lock_guard<std::mutex> guard(lock);
    Port* p = find(port);
    if (!p || !header || headerSize != 12 || std::memcmp(header, "HKSM", 4) != 0)
        return fail(p, PLAYM4_ERR_PARAMETER);
    p->width = static_cast<int32_t>(le32(header + 4));
    p->height = static_cast<int32_t>(le32(header + 8));
    // Sizes of 2^31 and above turn negative in the cast and fail the lower bound. The upper bound
    // keeps the picture size within int32: 8192 x 8192 x 3 / 2 is 100663296.
    if (p->width < 2 || p->height < 2 || p->width > 8192 || p->height > 8192)
        return fail(p, PLAYM4_ERR_PARAMETER);
    p->open = true;
    return 1;
}

int PlayM4_CloseStream(int32_t port)
{
    std::lock_guard<std::mutex> guard(lock);
    Port* p = find(port);
    if (!p)
        return 0;
    p->open = false;
    p->queue.clear();
    return 1;
}

int PlayM4_SetDisplayCallBackEx(int32_t port, PLAYM4_DISPLAY_CALLBACK callback, long user)
{
    std::lock_guard<std::mutex> guard(lock);
    Port* p = find(port);
    if (!p)
        return 0;
    p->callback = callback;
    p->user = user;
    return 1;
}

int PlayM4_SetDisplayBuf(int32_t port, int32_t frames)
{
    std::lock_guard<std::mutex> guard(lock);
    Port* p = find(port);
    return p && frames > 0 ? 1 : fail(p, PLAYM4_ERR_PARAMETER);
}

int PlayM4_Play(int32_t port, void* /*window*/)
{
    std::lock_guard<std::mutex> guard(lock);
    Port* p = find(port);
    if (!p || !p->open || p->playing)
        return fail(p, PLAYM4_ERR_ORDER);
    // Set before the thread starts, since a decoder that finds it false ends at once. The new
    // thread cannot look until this call releases the lock.
    p->playing = true;
    p->decoder = std::thread(decode, port);
    return 1;
}

int PlayM4_Stop(int32_t port)
{
    std::thread decoder;
    {
        std::lock_guard<std::mutex> guard(lock);
        Port* p = find(port);
        if (!p)
            return 0;
        p->playing = false;
        // Moved out under the lock but joined after it is released: the decoder needs the same
        // lock to see that playing is false, so joining while holding it would deadlock.
        decoder = std::move(p->decoder);
    }
    wake.notify_all();
    // A stop made from the display callback runs on the decoder thread, which cannot join itself.
    // It is detached instead and ends after the callback returns.
    if (decoder.joinable() && decoder.get_id() != std::this_thread::get_id())
        decoder.join();
    else if (decoder.joinable())
        decoder.detach();
    return 1;
}

int PlayM4_InputData(int32_t port, const uint8_t* data, int32_t size)
{
    std::lock_guard<std::mutex> guard(lock);
    Port* p = find(port);
    if (!p || !p->open || !data || size <= 0)
        return fail(p, PLAYM4_ERR_ORDER);
    // With eight blocks waiting, the ninth is refused and the queued ones are kept.
    if (p->queue.size() >= PLAYM4_QUEUE_BLOCKS)
        return fail(p, PLAYM4_ERR_BUFFER_OVERFLOW);
    // The bytes are copied, so the caller may reuse its buffer as soon as this returns.
    p->queue.emplace_back(data, data + size);
    wake.notify_all();
    return 1;
}

int32_t PlayM4_GetLastError(int32_t port)
{
    std::lock_guard<std::mutex> guard(lock);
    Port* p = find(port);
    return p ? p->lastError : PLAYM4_ERR_PARAMETER;
}
