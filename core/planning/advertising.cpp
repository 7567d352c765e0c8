/*
 * Turns the configured promotional text and QR code into steps appended to the plan being built.
 * planAdvertising only picks the order; the text and QR steps each test their own switch, so
 * either can be off without affecting the other. A payload that comes out empty adds no step and
 * reports no error. The QR data is filtered and cut first, then wrapped into a TAB-separated
 * request.
 */
#include "core/planning/advertising.h"
#include "device/datecs/command_codes.h"

#include <algorithm>

namespace zlv::core {

void planAdvertising(DatecsPlanBuild& build, const PrintPlanOptions& options, std::int32_t lineIndex,
                     std::string_view letter) {
    if (options.advertisingPromoOrder == PromoOrder::AdvertisingThenQr) {
        planAdvertisingTextStep(build, options, lineIndex, letter);
        planAdvertisingQrStep(build, options, lineIndex, letter);
    } else {
        planAdvertisingQrStep(build, options, lineIndex, letter);
        planAdvertisingTextStep(build, options, lineIndex, letter);
    }
}

void planAdvertisingTextStep(DatecsPlanBuild& build, const PrintPlanOptions& options, std::int32_t lineIndex,
                             std::string_view letter) {
    if (!options.advertisingEnabled) return;
    std::int32_t count = options.advertisingLineCount;
    // Once the text is switched on, a count of 0 or less still means one line, and 25 means ten.
    // Clamping before the cast keeps a negative count from turning into a huge std::size_t.
    if (count < 1) count = 1;
    if (count > 10) count = 10;
    const std::size_t n = std::min(static_cast<std::size_t>(count), options.advertisingLines.size());
    int number = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const AdvertisingLine& line = options.advertisingLines[i];
        std::string payload = formattedTextPayload(line.text, line.bold, line.italic, line.high, line.underline,
                                                   line.alignment, options.printColumns);
        if (payload.empty()) continue;
        // Counts only the lines that get a step: when the second of three is skipped, the titles
        // still run 1, 2.
        ++number;
        build.steps.emplace_back(device::datecs::kCmdPrintFiscalText, std::move(payload), std::string(letter),
                                 lineIndex, DatecsPlanStepKind::AdvertisingText,
                                 "Advertising text line " + std::to_string(number));
    }
}

void planAdvertisingQrStep(DatecsPlanBuild& build, const PrintPlanOptions& options, std::int32_t lineIndex,
                           std::string_view letter) {
    if (!options.advertisingQrEnabled) return;
    std::string payload = buildAdvertisingQrPayload(options.advertisingQrData, options.advertisingQrSize);
    if (payload.empty()) return;
    build.steps.emplace_back(device::datecs::kCmdPrintBarcode, std::move(payload), std::string(letter), lineIndex,
                             DatecsPlanStepKind::AdvertisingQr, "Advertising QR");
}

std::string buildQrPayloadData(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // A TAB is dropped here too; kept, it would end the data field early in the QR payload. A
        // non-ASCII UTF-8 character loses all its bytes, so "ab€c" becomes "abc".
        if (b < 0x20 || b > 0x7F) continue;
        out.push_back(c);
        if (out.size() == 279) break;
    }
    return out;
}

std::string buildAdvertisingQrPayload(std::string_view text, std::int32_t size) {
    const std::string data = buildQrPayloadData(text);
    if (data.size() < 3) return {};
    std::int32_t s = size;
    // A size out of range moves to the nearest end and is not refused: 1 becomes 3, 40 becomes 10.
    if (s <= 2) s = 3;
    if (s > 10) s = 10;
    return "4\t" + data + "\t" + std::to_string(s) + "\t";
}

}  // namespace zlv::core
