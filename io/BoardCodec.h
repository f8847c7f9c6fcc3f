#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>

// The IO board's wire format as pure functions over bytes, apart from any port.
//
// Host to board: 5F, command, data low, data high, checksum, F5 (6 bytes).
// Board to host: 5F, command, d0, d1, d2, d3, checksum, F5 (8 bytes).
// The checksum is the byte sum of everything before it, modulo 256.
//
// Both directions are found in a byte stream the same way: from the start,
// while a whole frame still fits, a valid frame is taken and skipped whole,
// anything else is skipped one byte; the tail that is shorter than a frame waits
// for more bytes. The board simulator scans host frames with the same code.
namespace BoardCodec {

constexpr uint8_t kFrameStart = 0x5F;
constexpr uint8_t kFrameEnd = 0xF5;
constexpr int kHostFrameBytes = 6;
constexpr int kBoardFrameBytes = 8;
constexpr uint32_t kWordMask = 0x3FF; // 10 inputs, 10 relays

enum Command : uint8_t {
    kSetRelays = 1, // host: data = relay word
    kPoll = 2, // host: data 0; board: d0,d1 inputs, d2,d3 relays
    kBoardData3 = 3, // host: data 0; board: one 32-bit little-endian value
    kBoardData4 = 4,
};

struct HostFrame {
    uint8_t command = 0;
    uint16_t data = 0;
};

struct BoardFrame {
    uint8_t command = 0;
    std::array<uint8_t, 4> data{};

    // Command 2: the input word (d0, low two bits of d1) and the board's relay word (d2, d3).
    uint32_t inputWord() const { return data[0] + (data[1] & 3u) * 256u; }
    uint32_t relayWord() const { return data[2] + (data[3] & 3u) * 256u; }
    // Commands 3 and 4.
    uint32_t value() const;
};

uint8_t checksum(const uint8_t* bytes, int count);

QByteArray encodeHostFrame(uint8_t command, uint16_t data);
QByteArray encodeBoardFrame(uint8_t command, const std::array<uint8_t, 4>& data);
// The board's answer to a poll.
QByteArray encodePollReply(uint32_t inputWord, uint32_t relayWord);
QByteArray encodeValueReply(uint8_t command, uint32_t value);

// Scan `length` bytes as described above. Every valid frame is passed to
// onFrame in order, whatever its command. Returns how many bytes were scanned
// (taken or skipped); the rest, fewer than one frame, is to be kept.
int scanBoardFrames(const uint8_t* bytes, int length, const std::function<void(const BoardFrame&)>& onFrame);
int scanHostFrames(const uint8_t* bytes, int length, const std::function<void(const HostFrame&)>& onFrame);

// The fixed-size receive buffer of one side of the link. Bytes that do not fit
// are dropped (the scanner resynchronises on the next valid frame); a reader
// that can leave bytes in its port asks freeSpace() first and loses nothing.
class ReceiveBuffer {
public:
    static constexpr int kCapacity = 1024;

    int size() const { return size_; }
    int freeSpace() const { return kCapacity - size_; }
    const uint8_t* data() const { return bytes_.data(); }

    // Returns how many bytes were kept.
    int append(const char* bytes, int count);
    int append(const QByteArray& bytes) { return append(bytes.constData(), bytes.size()); }

    // Scan and keep only the unscanned tail at the start of the buffer.
    void takeBoardFrames(const std::function<void(const BoardFrame&)>& onFrame);
    void takeHostFrames(const std::function<void(const HostFrame&)>& onFrame);

private:
    void discardFront(int count);

    std::array<uint8_t, kCapacity> bytes_{};
    int size_ = 0;
};

} // namespace BoardCodec
