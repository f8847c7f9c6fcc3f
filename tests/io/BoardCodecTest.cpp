/*
 * Checks the framing of the board link in both directions: six-byte host frames and eight-byte
 * board frames, both opened by 5F, closed by F5 and carrying a byte-sum checksum just before the
 * end byte. The encoders are compared with hex written out by hand, and the scan tests then build
 * their streams with them. The scanners take a raw buffer, hand the frames they find to a callback
 * and return how many bytes they are done with. The ReceiveBuffer tests run the same scan over
 * several reads, where an unfinished frame has to wait for its rest.
 */
#include "io/BoardCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace BoardCodec;

namespace {

QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

const uint8_t* raw(const QByteArray& data)
{
    return reinterpret_cast<const uint8_t*>(data.constData());
}

// Encodes a decoded frame again so that it can be compared with the bytes sent. The checksum is
// computed afresh here, so a match speaks for command and data, not for the checksum received.
QByteArray frameBytes(const BoardFrame& frame)
{
    return encodeBoardFrame(frame.command, frame.data);
}

// Inputs 0x001, relays 0x3FF: 5F 02 01 00 FF 03, checksum 0x64.
const QByteArray kReplyA = bytes("5f020100ff0364f5");
// B and C come from the encoder, which EncodesPollReplyWithTenBitWords ties to the literal A.
// Their words differ from A's, so a lost, doubled or swapped reply shows up in a comparison.
const QByteArray kReplyB = encodePollReply(0x203, 0x001);
const QByteArray kReplyC = encodePollReply(0x000, 0x155);

// The frame is taken by value: writing into it detaches the copy, and the shared constant keeps
// its bytes. In a board frame index 6 is the checksum and 7 the end byte; in a host frame these
// are 4 and 5.
QByteArray withByte(QByteArray frame, int index, uint8_t value)
{
    frame[index] = static_cast<char>(value);
    return frame;
}

TEST(BoardCodec, EncodesHostFramesWithByteSumChecksum)
{
    struct Case {
        uint8_t command;
        uint16_t data;
        const char* expected;
    };
    // The checksum is the low byte of the sum from 5F on: for 0x02A5, 5F + 01 + A5 + 02 = 0x107,
    // sent as 07. The low data byte goes first.
    const Case cases[] = {
        {kSetRelays, 0x02A5, "5f01a50207f5"},
        {kSetRelays, 0x03FF, "5f01ff0362f5"},
        {kPoll, 0, "5f02000061f5"},
        {kBoardData3, 0, "5f03000062f5"},
        {kBoardData4, 0, "5f04000063f5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeHostFrame(c.command, c.data).toHex(), QByteArray(c.expected)) << int(c.command);
}

TEST(BoardCodec, EncodesPollReplyWithTenBitWords)
{
    EXPECT_EQ(encodePollReply(0x001, 0x3FF), kReplyA);
    // Bits above the ten inputs and relays never reach the wire.
    EXPECT_EQ(encodePollReply(0xFC01, 0xFFFFFFFF), kReplyA);
}

TEST(BoardCodec, DecodesWordsFromLowTwoBitsOfHighBytesAndValuesLittleEndian)
{
    BoardFrame frame;
    frame.command = kPoll;
    // Of the high byte FD just the low two bits count, 01, so the input word is 0x101.
    frame.data = {0x01, 0xFD, 0xFF, 0xFF};
    EXPECT_EQ(frame.inputWord(), 0x101u);
    EXPECT_EQ(frame.relayWord(), 0x3FFu);
    frame.data = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(frame.value(), 0x12345678u);
}

// What one scan of a receive buffer finds and how many bytes it leaves waiting.
TEST(BoardCodec, ScansBoardFramesAsTheReceiveLoopDoes)
{
    struct Case {
        std::string name;
        QByteArray buffer;
        std::vector<QByteArray> frames;
        int leftOver;
    };
    const QByteArray badEnd = withByte(kReplyA, 7, 0xF4);
    const QByteArray badChecksum = withByte(kReplyA, 6, 0x65);
    const QByteArray unknownCommand = encodeBoardFrame(9, {1, 2, 3, 4});
    const QByteArray value3 = encodeValueReply(kBoardData3, 0x12345678);
    // A position is judged once eight bytes are there from it on, so up to seven bytes stay
    // whatever they hold. A failed candidate costs one byte, not eight: in badEnd + kReplyB
    // offsets 0 to 7 are passed one at a time and the reply is met at 8.
    const std::vector<Case> cases = {
        {"empty buffer", {}, {}, 0},
        {"one reply", kReplyA, {kReplyA}, 0},
        {"two replies in one read, three bytes of a third wait", kReplyA + kReplyB + kReplyC.left(3),
            {kReplyA, kReplyB}, 3},
        {"partial reply waits", kReplyA.left(5), {}, 5},
        {"seven bytes wait even without a frame start", bytes("00112233445566"), {}, 7},
        {"end byte F4 alone: skipped one byte, seven wait", badEnd, {}, 7},
        {"end byte F4 skipped byte by byte up to the next reply", badEnd + kReplyB, {kReplyB}, 0},
        {"bad checksum skipped up to the next reply", badChecksum + kReplyB, {kReplyB}, 0},
        {"noise with false frame starts before a reply", bytes("5f005f13f5") + kReplyA, {kReplyA}, 0},
        {"frame start inside a damaged frame", kReplyA.left(2) + kReplyB, {kReplyB}, 0},
        {"reply after noise, then a partial", bytes("a5") + kReplyC + kReplyA.left(7), {kReplyC}, 7},
        {"other commands are found too (the caller skips them)", unknownCommand + value3,
            {unknownCommand, value3}, 0},
    };
    for (const Case& c : cases) {
        std::vector<QByteArray> found;
        const int scanned = scanBoardFrames(raw(c.buffer), c.buffer.size(),
            [&](const BoardFrame& frame) { found.push_back(frameBytes(frame)); });
        EXPECT_EQ(found, c.frames) << c.name;
        EXPECT_EQ(c.buffer.size() - scanned, c.leftOver) << c.name;
    }
}

TEST(BoardCodec, ScansHostFramesTheSameWay)
{
    struct Case {
        std::string name;
        QByteArray buffer;
        std::vector<std::pair<int, int>> frames; // command, data
        int leftOver;
    };
    const QByteArray relays = encodeHostFrame(kSetRelays, 0x2A5);
    const QByteArray poll = encodeHostFrame(kPoll, 0);
    // With six bytes a frame, the false starts at offsets 0 and 1 of the noisy case find no F5
    // five bytes on, and the poll is met at offset 3.
    const std::vector<Case> cases = {
        {"relays then poll", relays + poll, {{1, 0x2A5}, {2, 0}}, 0},
        {"noise before a poll", bytes("5f5f01") + poll, {{2, 0}}, 0},
        {"bad checksum skipped", withByte(relays, 4, 0x08) + poll, {{2, 0}}, 0},
        {"bad end byte skipped", withByte(relays, 5, 0xF4) + poll, {{2, 0}}, 0},
        {"partial waits", poll + relays.left(4), {{2, 0}}, 4},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> found;
        const int scanned = scanHostFrames(raw(c.buffer), c.buffer.size(),
            [&](const HostFrame& frame) { found.emplace_back(frame.command, frame.data); });
        EXPECT_EQ(found, c.frames) << c.name;
        EXPECT_EQ(c.buffer.size() - scanned, c.leftOver) << c.name;
    }
}

TEST(BoardCodecReceiveBuffer, ReplySplitAnywhereAcrossReadsIsHandledOnce)
{
    const QByteArray stream = kReplyA + kReplyB;
    // Both ends are included: at 0 and at 16 one of the two reads is empty, which must neither
    // lose nor repeat a reply.
    for (int split = 0; split <= stream.size(); ++split) {
        ReceiveBuffer buffer;
        std::vector<QByteArray> found;
        auto collect = [&](const BoardFrame& frame) { found.push_back(frameBytes(frame)); };
        buffer.append(stream.left(split));
        buffer.takeBoardFrames(collect);
        buffer.append(stream.mid(split));
        buffer.takeBoardFrames(collect);
        EXPECT_EQ(found, (std::vector<QByteArray>{kReplyA, kReplyB})) << "split at " << split;
        EXPECT_EQ(buffer.size(), 0) << "split at " << split;
    }
}

TEST(BoardCodecReceiveBuffer, DropsWhatDoesNotFitAndResynchronises)
{
    ReceiveBuffer buffer;
    // A flood of start bytes gives the scan one false start after another, so it has to give them
    // up byte by byte until too few are left for a frame.
    const QByteArray flood(ReceiveBuffer::kCapacity - 3, '\x5f');
    EXPECT_EQ(buffer.append(flood), flood.size());
    // Only three bytes of this reply fit; the rest is lost.
    EXPECT_EQ(buffer.append(kReplyA), 3);
    EXPECT_EQ(buffer.freeSpace(), 0);

    std::vector<QByteArray> found;
    auto collect = [&](const BoardFrame& frame) { found.push_back(frameBytes(frame)); };
    buffer.takeBoardFrames(collect);
    EXPECT_TRUE(found.empty());
    EXPECT_LT(buffer.size(), kBoardFrameBytes);

    // The cut-off 5F 02 01 of the first reply still lies in front of this one and must not swallow
    // it.
    buffer.append(kReplyB);
    buffer.takeBoardFrames(collect);
    EXPECT_EQ(found, std::vector<QByteArray>{kReplyB});
}

} // namespace
