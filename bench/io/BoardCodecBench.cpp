// Scanning the receive buffer: clean replies, and replies among noise and damaged frames.
#include "io/BoardCodec.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Builds count intact poll replies. With damaged set, each even-numbered one is preceded by five
// noise bytes and a reply with one byte overwritten: a count of 128 gives 128 intact replies, 64
// damaged ones and 320 noise bytes.
QByteArray replies(int count, bool damaged)
{
    // The fixed seed gives every run the same noise, so timings stay comparable.
    std::mt19937 random(7);
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        if (damaged && i % 2 == 0) {
            for (int n = 0; n < 5; ++n)
                bytes.append(static_cast<char>(random() & 0xFF));
            QByteArray bad = BoardCodec::encodePollReply(~uint32_t(i), 0);
            bad[7] = static_cast<char>(0xF4);
            bytes.append(bad);
        }
        bytes.append(BoardCodec::encodePollReply(static_cast<uint32_t>(i), 0x155));
    }
    return bytes;
}

void BM_ScanReceiveBuffer(benchmark::State& state)
{
    const QByteArray stream = replies(static_cast<int>(state.range(0)), state.range(1) != 0);
    uint64_t frames = 0;
    for (auto _ : state) {
        BoardCodec::ReceiveBuffer buffer;
        // Feeding half the capacity at a time leaves room for a partial frame from the chunk
        // before; mid() shortens the last chunk.
        for (int offset = 0; offset < stream.size(); offset += BoardCodec::ReceiveBuffer::kCapacity / 2) {
            buffer.append(stream.mid(offset, BoardCodec::ReceiveBuffer::kCapacity / 2));
            buffer.takeBoardFrames([&](const BoardCodec::BoardFrame& frame) { frames += frame.command; });
        }
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}
// {replies, with noise and damaged frames}
BENCHMARK(BM_ScanReceiveBuffer)->Args({128, 0})->Args({128, 1});

void BM_EncodeHostFrame(benchmark::State& state)
{
    uint16_t word = 0;
    // The mask keeps the word within 0 to 1023; after 1023 it starts again at 0.
    for (auto _ : state)
        benchmark::DoNotOptimize(BoardCodec::encodeHostFrame(BoardCodec::kSetRelays, word++ & 0x3FF));
}
BENCHMARK(BM_EncodeHostFrame);

} // namespace
