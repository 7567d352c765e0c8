// DATECS V1 frame building, decoding and the reader's completion test. The
// completion test runs once per received chunk over everything received so
// far, so its cost is measured the way a reader pays it: over a whole answer
// or run of garbage arriving in 1-byte chunks.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "device/datecs/v1_frame.h"

namespace dd = zlv::device::datecs;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 200-byte answer: 184 DATA bytes, the separator and status bytes.
Bytes answer200() {
    std::string text(175, 'A');
    auto frame = dd::buildDatecsV1Request(90, text, 5).frame.rawFrame;  // 191 bytes
    // Turn the request into an answer: DATA, 0x04, 8 status bytes, PST, BCC.
    Bytes middle(frame.begin() + 10, frame.end() - 6);
    middle.push_back(0x04);
    for (int i = 0; i < 8; ++i) middle.push_back(0x80);
    Bytes out(frame.begin(), frame.begin() + 10);
    out.insert(out.end(), middle.begin(), middle.end());
    out.push_back(0x05);
    const std::uint16_t bcc = dd::datecsV1Checksum(std::span<const std::uint8_t>(out).subspan(1));
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(static_cast<std::uint8_t>(0x30 + ((bcc >> shift) & 0xF)));
    out.push_back(0x03);
    return out;
}

// Garbage that keeps a reader's test busy: one frame start, then bytes rich
// in 0x03, 0x05 and nibble bytes, never forming a frame end.
Bytes garbage(std::size_t size) {
    Bytes out = {0x01, 0x30, 0x30, 0x33, 0x33, 0x20, 0x30, 0x30, 0x34, 0x3A};
    std::mt19937 rng(7);
    const std::uint8_t pool[] = {0x03, 0x05, 0x30, 0x41, 0x80, 0x16};
    while (out.size() < size) {
        std::uint8_t b = pool[rng() % sizeof pool];
        // A 0x03 exactly five bytes after a 0x05 would need four nibble bytes
        // between; break that pattern so the run never completes.
        if (b == 0x03 && out.size() >= 5 && out[out.size() - 5] == 0x05) b = 0x41;
        out.push_back(b);
    }
    return out;
}

template <typename Test>
void feedByteByByte(benchmark::State& state, const Bytes& all, Test test) {
    for (auto _ : state) {
        Bytes buffer;
        buffer.reserve(all.size());
        bool done = false;
        for (const std::uint8_t b : all) {
            buffer.push_back(b);
            done = test(buffer);
            if (done) break;
        }
        benchmark::DoNotOptimize(done);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(all.size()));
}

void BM_DatecsV1Build(benchmark::State& state) {
    const std::string text = "Bread white 500g\t1\t12.50\t\xD0\xA5\xD0\xBB\xD0\xB5\xD0\xB1\t";
    for (auto _ : state) benchmark::DoNotOptimize(dd::buildDatecsV1Request(49, text, 17));
}
BENCHMARK(BM_DatecsV1Build);

void BM_DatecsV1Parse200(benchmark::State& state) {
    const Bytes a = answer200();
    for (auto _ : state) benchmark::DoNotOptimize(dd::parseDatecsV1Response(a));
}
BENCHMARK(BM_DatecsV1Parse200);

void BM_CompletionRedecoding_Answer200_1ByteChunks(benchmark::State& state) {
    feedByteByByte(state, answer200(),
                   [](const Bytes& b) { return dd::detail::isCompleteDatecsV1ResponseByRedecoding(b); });
}
BENCHMARK(BM_CompletionRedecoding_Answer200_1ByteChunks);

void BM_CompletionStateless_Answer200_1ByteChunks(benchmark::State& state) {
    feedByteByByte(state, answer200(), [](const Bytes& b) { return dd::isCompleteDatecsV1Response(b); });
}
BENCHMARK(BM_CompletionStateless_Answer200_1ByteChunks);

void BM_CompletionScanner_Answer200_1ByteChunks(benchmark::State& state) {
    const Bytes a = answer200();
    for (auto _ : state) {
        dd::DatecsV1CompletionScanner scanner;
        Bytes buffer;
        bool done = false;
        for (const std::uint8_t b : a) {
            buffer.push_back(b);
            if ((done = scanner(buffer))) break;
        }
        benchmark::DoNotOptimize(done);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(a.size()));
}
BENCHMARK(BM_CompletionScanner_Answer200_1ByteChunks);

// Keep-alive and garbage runs of growing size, 1-byte chunks. The literal
// form is shown up to 4 KiB only: its cost grows with the cube of the run.
void BM_CompletionRedecoding_Garbage(benchmark::State& state) {
    feedByteByByte(state, garbage(static_cast<std::size_t>(state.range(0))),
                   [](const Bytes& b) { return dd::detail::isCompleteDatecsV1ResponseByRedecoding(b); });
}
BENCHMARK(BM_CompletionRedecoding_Garbage)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_CompletionStateless_Garbage(benchmark::State& state) {
    feedByteByByte(state, garbage(static_cast<std::size_t>(state.range(0))),
                   [](const Bytes& b) { return dd::isCompleteDatecsV1Response(b); });
}
BENCHMARK(BM_CompletionStateless_Garbage)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_CompletionStateless_Syn(benchmark::State& state) {
    feedByteByByte(state, Bytes(static_cast<std::size_t>(state.range(0)), 0x16),
                   [](const Bytes& b) { return dd::isCompleteDatecsV1Response(b); });
}
BENCHMARK(BM_CompletionStateless_Syn)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_CompletionScanner_Garbage(benchmark::State& state) {
    const Bytes all = state.range(1) ? Bytes(static_cast<std::size_t>(state.range(0)), 0x16)
                                     : garbage(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        dd::DatecsV1CompletionScanner scanner;
        Bytes buffer;
        buffer.reserve(all.size());
        bool done = false;
        for (const std::uint8_t b : all) {
            buffer.push_back(b);
            done = scanner(buffer);
        }
        benchmark::DoNotOptimize(done);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_CompletionScanner_Garbage)->Args({65536, 0})->Args({65536, 1})->Unit(benchmark::kMillisecond);

}  // namespace
