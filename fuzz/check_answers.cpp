// Command 255 and command 50 answers come from the register, target times
// from an operator: every byte sequence must give a clear result, and the
// parsers keep their promises (a success carries code 0 or none, a rate is
// never wrapped, a deadline or a target time is a real calendar time).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/checks/device_parameters.h"
#include "core/checks/time_sync.h"
#include "core/checks/vat_rates.h"
#include "core/checks/z_deadline.h"
#include "core/util/date.h"

namespace zc = zlv::core;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const zc::DeviceParameterAnswer a =
        zc::parseDeviceParameterAnswer(zc::DeviceParameter::Block24h, std::nullopt, text);
    if (a.status == zc::DeviceParameterReadStatus::Success) check(!a.errorCode || *a.errorCode == 0);
    if (a.status == zc::DeviceParameterReadStatus::DeviceError ||
        a.status == zc::DeviceParameterReadStatus::OutOfRange) {
        check(a.errorCode && *a.errorCode != 0 && !a.valuePresent && a.value.empty());
    }
    (void)zc::escapeDeviceLogValue(text);

    if (const auto deadline = zc::parseBlock24hTimestamp(text)) {
        check(deadline->parsed && deadline->deviceLocalIso.size() == 19);
        check(deadline->day <= zc::daysInMonth(deadline->year, deadline->month));
    }

    std::int32_t rate = -1;
    if (zc::parseVatRateText(text, rate)) check(rate >= 0);
    const zc::VatRatesRead vat = zc::parseVatRatesAnswer(text);
    check(vat.ok == vat.parsed);
    for (const auto& tax : vat.taxes) {
        if (tax.state != zc::VatRateState::Invalid) check(tax.hundredths >= 0 && tax.hundredths <= 10001);
    }

    const zc::TimeSyncTargetInput target = zc::parseTimeSyncTargetInput(text);
    check(target.valid == target.errors.empty());
    if (target.valid) {
        check(zc::isValidCalendarDateTime(target.year, target.month, target.day, target.hour, target.minute,
                                          target.second));
        check(target.protocolPayload.size() == 18);
        const zc::TimeSyncCommandBuild build = zc::buildTimeSyncCommand(target);
        check(build.ok && !build.executed && !build.wouldTouchCom);
    }
    return 0;
}
