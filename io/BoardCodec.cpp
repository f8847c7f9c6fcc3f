/*
 * Builds the frames of both directions and recovers them from a byte stream that may start
 * mid-frame or hold noise. Received bytes go into a ReceiveBuffer; its take methods run the shared
 * scan template, which tests each offset, hands decoded frames to the callback and reports how far
 * it got, and the scanned front is then dropped. The encoders and scanners hold no state, so only
 * the buffer remembers anything between calls.
 */
#include "io/BoardCodec.h"

#include <algorithm>
#include <cstring>

namespace BoardCodec {

namespace {

// The caller guarantees that frameBytes bytes are readable. The index frameBytes - 2 is both the
// checksum's place and the number of bytes it sums: in the host poll 5F 02 00 00 61 F5, 5F + 02
// gives 61.
bool isFrameAt(const uint8_t* bytes, int frameBytes)
{
    return bytes[0] == kFrameStart && bytes[frameBytes - 1] == kFrameEnd
        && bytes[frameBytes - 2] == checksum(bytes, frameBytes - 2);
}

template <typename Frame, typename Decode>
int scan(const uint8_t* bytes, int length, int frameBytes, Decode decode,
    const std::function<void(const Frame&)>& onFrame)
{
    int offset = 0;
    while (length - offset >= frameBytes) {
        if (!isFrameAt(bytes + offset, frameBytes)) {
            // One byte only: 5F may also occur as data, so a real frame can start inside the
            // rejected stretch.
            ++offset;
            continue;
        }
        if (onFrame)
            onFrame(decode(bytes + offset));
        offset += frameBytes;
    }
    return offset;
}

} // namespace

uint32_t BoardFrame::value() const
{
    // Widened before shifting, because a top byte of 80 or more shifted by 24 would not fit a
    // signed int.
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

uint8_t checksum(const uint8_t* bytes, int count)
{
    unsigned sum = 0;
    for (int i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

QByteArray encodeHostFrame(uint8_t command, uint16_t data)
{
    uint8_t frame[kHostFrameBytes] = {kFrameStart, command, static_cast<uint8_t>(data & 0xFF),
        static_cast<uint8_t>(data >> 8), 0, kFrameEnd};
    // Filled in last, since it sums the four bytes before it.
    frame[4] = checksum(frame, 4);
    return QByteArray(reinterpret_cast<const char*>(frame), kHostFrameBytes);
}

QByteArray encodeBoardFrame(uint8_t command, const std::array<uint8_t, 4>& data)
{
    uint8_t frame[kBoardFrameBytes]
        = {kFrameStart, command, data[0], data[1], data[2], data[3], 0, kFrameEnd};
    frame[6] = checksum(frame, 6);
    return QByteArray(reinterpret_cast<const char*>(frame), kBoardFrameBytes);
}

QByteArray encodePollReply(uint32_t inputWord, uint32_t relayWord)
{
    return encodeBoardFrame(kPoll,
        {static_cast<uint8_t>(inputWord & 0xFF), static_cast<uint8_t>((inputWord >> 8) & 3),
            static_cast<uint8_t>(relayWord & 0xFF), static_cast<uint8_t>((relayWord >> 8) & 3)});
}

QByteArray encodeValueReply(uint8_t command, uint32_t value)
{
    return encodeBoardFrame(command,
        {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)});
}

int scanBoardFrames(const uint8_t* bytes, int length, const std::function<void(const BoardFrame&)>& onFrame)
{
    auto decode = [](const uint8_t* frame) {
        BoardFrame decoded;
        decoded.command = frame[1];
        std::copy(frame + 2, frame + 6, decoded.data.begin());
        return decoded;
    };
    return scan<BoardFrame>(bytes, length, kBoardFrameBytes, decode, onFrame);
}

int scanHostFrames(const uint8_t* bytes, int length, const std::function<void(const HostFrame&)>& onFrame)
{
    auto decode = [](const uint8_t* frame) {
        HostFrame decoded;
        decoded.command = frame[1];
        decoded.data = static_cast<uint16_t>(frame[2] | frame[3] << 8);
        return decoded;
    };
    return scan<HostFrame>(bytes, length, kHostFrameBytes, decode, onFrame);
}

int ReceiveBuffer::append(const char* bytes, int count)
{
    // A negative count keeps nothing. With 1000 bytes held and 50 offered, the first 24 are kept.
    const int kept = std::clamp(count, 0, freeSpace());
    if (kept > 0)
        std::memcpy(bytes_.data() + size_, bytes, static_cast<size_t>(kept));
    size_ += kept;
    return kept;
}

void ReceiveBuffer::takeBoardFrames(const std::function<void(const BoardFrame&)>& onFrame)
{
    discardFront(scanBoardFrames(bytes_.data(), size_, onFrame));
}

void ReceiveBuffer::takeHostFrames(const std::function<void(const HostFrame&)>& onFrame)
{
    discardFront(scanHostFrames(bytes_.data(), size_, onFrame));
}

void ReceiveBuffer::discardFront(int count)
{
    if (count <= 0)
        return;
    // The tail may overlap its new place, which memcpy does not allow.
    std::memmove(bytes_.data(), bytes_.data() + count, static_cast<size_t>(size_ - count));
    size_ -= count;
}

} // namespace BoardCodec
