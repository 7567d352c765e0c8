// Status bytes, clock answers and receipt status answers come from a device:
// every byte sequence must decode to a clear result, and the decoders keep
// their own promises (a parsed clock is a valid calendar time, "no open
// receipt" only with evidence, command 48 request bytes never logged).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/datecs/device_clock.h"
#include "device/datecs/raw_exchange_log.h"
#include "device/datecs/receipt_status.h"
#include "device/datecs/status_decode.h"
#include "device/datecs/v1_frame.h"

namespace dd = zlv::device::datecs;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void checkClock(const dd::DatecsClockParseResult& r) {
    check(r.ok == r.reading.parsed);
    check(r.ok == r.errors.empty());
    if (r.ok) {
        const auto& c = r.reading;
        check(dd::isValidClockFields(c.year, c.month, c.day, c.hour, c.minute, c.second));
        check(c.deviceLocalIso.size() == 19);
    }
    (void)dd::formatDatecsClockParseReport(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::string text(bytes.begin(), bytes.end());

    // Status bytes: the first eight, and the whole input as a wrong count.
    if (size >= 8) {
        const std::vector<std::uint8_t> status(bytes.begin(), bytes.begin() + 8);
        const auto d = dd::decodeDatecsStatus(status);
        check(d.ok && !d.flags.empty());
        check(d.blockingMessageEn.empty() == (d.knownState == dd::DatecsStatusKnownState::None));
        check(d.isDeviceNotFiscalized() == !dd::containsStatusFlagCode(d.flags, "DEVICE_FISCALIZED"));
        const auto flags = dd::decodeDatecsStatusFlags(status);
        check(flags.valid && flags.commandRefused == !flags.refusalFlags.empty());
        (void)dd::formatDatecsStatusReport(d);
        (void)dd::describeDeviceRefusal(flags, 48);
    }
    const auto whole = dd::decodeDatecsStatus(bytes);
    check(whole.ok == (size == 8));
    (void)dd::parseStatusHexText(text);

    const auto parse = dd::parseDatecsV1Response(std::span<const std::uint8_t>(bytes));
    const auto response = dd::decodeDatecsResponse(parse);
    if (response.ok) check(response.errors.empty() && response.parseOk);
    (void)dd::formatDatecsResponseReport(response);

    checkClock(dd::parseDatecsClockFromData(bytes));
    checkClock(dd::parseDatecsClockFromHex(text));
    checkClock(dd::parseDatecsClockText(text));

    // Receipt status: answer text with status bytes taken from the input.
    const std::size_t cut = size / 2;
    const std::vector<std::uint8_t> answer(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    const std::vector<std::uint8_t> status(bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end());
    const auto receipt = dd::checkDatecsReceiptStatus(answer, status);
    if (!receipt.ok) check(receipt.knownState == dd::DatecsReceiptKnownState::Unknown);
    if (receipt.knownState == dd::DatecsReceiptKnownState::NoOpenReceipt) {
        check(status.size() == 8 || dd::splitAnswerFields(std::string(answer.begin(), answer.end())).size() >= 2);
    }
    (void)dd::formatReceiptStatusReport(receipt);

    // The raw log never shows command 48 request bytes, whatever came back.
    dd::DatecsLoggedExchange x;
    x.commandCode = 48;
    x.payloadText = text;
    x.txBytes = answer;
    x.rxBytes = status;
    x.written = size % 2 == 0;
    x.responseReceived = size % 3 != 0;
    const auto entry = dd::makeRawLogEntryFromExchange(x);
    check(entry.payloadHex.empty() || entry.payloadHex == dd::kRedactedCmd48Request);
    check(entry.txHex.empty() || entry.txHex == dd::kRedactedCmd48Request);
    (void)dd::formatDatecsRawLogBlock(entry);
    return 0;
}
