// Frames and answers come from a device: every byte sequence must decode to
// a clear result. Besides crashes this checks the decoders' own promises and
// that the fast completion tests agree with the literal one.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/datecs/answer_classification.h"
#include "device/datecs/simplified_frame.h"
#include "device/datecs/v1_frame.h"

namespace dd = zlv::device::datecs;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    const auto v1 = dd::parseDatecsV1Response(bytes);
    check(!v1.message.empty() || size == 0);
    check(v1.statusBytes.size() <= 8);
    if (v1.isWrappedFrame) {
        check(v1.frame.rawFrame.size() >= 16 && v1.frame.rawFrame.front() == 0x01 && v1.frame.rawFrame.back() == 0x03);
        check(v1.leadingControlBytes.size() + v1.frame.rawFrame.size() == size);
        check(v1.responseData == v1.frame.data && v1.statusBytes == v1.frame.statusBytes);
    }
    if (v1.ok) check(v1.isWrappedFrame || v1.isSingleByteControl || v1.isControlSequence);
    (void)dd::formatDatecsV1ParseReport(v1);
    (void)dd::correlateDatecsResponse(74, 0x20, v1);

    // The completion test: stateless, incremental in uneven chunks, and (for
    // inputs small enough for its cost) the literal re-decoding form.
    const bool complete = dd::isCompleteDatecsV1Response(bytes);
    dd::DatecsV1CompletionScanner scanner;
    bool scanned = false;
    std::size_t fed = 0;
    std::size_t step = 1;
    while (fed < size) {
        fed = fed + step < size ? fed + step : size;
        scanned = scanner(bytes.first(fed));
        check(scanned == dd::isCompleteDatecsV1Response(bytes.first(fed)));
        step = step % 7 + 1;
    }
    check(size == 0 || scanned == complete);
    if (size <= 600) check(complete == dd::detail::isCompleteDatecsV1ResponseByRedecoding(bytes));

    const auto simple = dd::parseDatecsFrame(bytes);
    if (simple.ok) {
        check(simple.frame.rawFrame.size() == size && simple.frame.data.size() + 6 == size);
        check(simple.statusBytes.size() == (simple.frame.data.empty() ? 0u : 1u));
    }
    (void)dd::formatDatecsFrameParseReport(simple);
    (void)dd::classifyDatecsAnswer(bytes, false);

    // Built frames decode back to themselves, whatever the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto built = dd::buildDatecsV1Request(static_cast<std::int32_t>(size * 257 % 65536), text,
                                                static_cast<std::int32_t>(size) - 3);
    if (built.ok) {
        const auto back = dd::parseDatecsV1Response(built.frame.rawFrame);
        check(back.ok && back.frame.commandCode == built.frame.commandCode &&
              back.frame.sequence == built.frame.sequence);
        check(dd::isCompleteDatecsV1Response(built.frame.rawFrame));
    }
    const auto sbuilt = dd::buildDatecsFrameFromText(static_cast<std::int32_t>(size % 256), text, 0);
    if (sbuilt.ok && sbuilt.frame.data.size() <= 252) {
        const auto back = dd::parseDatecsFrame(sbuilt.frame.rawFrame);
        check(back.ok && back.frame.data == sbuilt.frame.data);
    }
    return 0;
}
