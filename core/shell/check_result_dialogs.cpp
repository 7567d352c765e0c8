/*
 * Turns the results of register checks into dialog models and a message box for the operator. The
 * readiness function reduces the blockers to three flags, writes the technical details, and then
 * lets the flags and the verdict pick a single outcome. The identity function builds its details
 * and message from a model, a number and an endpoint. Both only fill in a model and return it, so
 * showing it is left to the caller. The clock notice alone keeps state between calls: a flag that
 * nothing here resets, so the same object has to be asked each time.
 */
#include "core/shell/check_result_dialogs.h"

#include "core/shell/shell_text.h"

#include "device/datecs/error_codes.h"
#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

std::u16string yesNo(bool b) { return b ? u"yes" : u"no"; }

}  // namespace

OperatorDialogModel showReadinessCheckResult(const core::DatecsPreflightResult& p, std::string_view language) {
    using core::PreflightVerdict;
    OperatorDialogModel m;
    m.title = ui::pickLanguageText(language, u"Проверка готовности", u"Verificare pregătire", u"Check readiness");

    bool zBlocker = false;
    bool clockBlocker = false;
    bool otherBlocker = false;
    // Either the text code or the internal error code is enough to recognise a blocker. The two
    // tests are independent, so a Z report blocker also sets otherBlocker through the else branch.
    // That does not change the outcome, because zBlocker is tested first in the chain below; keep
    // that order.
    for (const auto& b : p.blockers) {
        if (b.code == "ZReportRequired24h" || b.internalErrorCode == device::datecs::kErrZReportRequired24h)
            zBlocker = true;
        if (b.code == "ClockDriftTooLarge" || b.internalErrorCode == device::datecs::kErrClockDriftTooLarge) {
            clockBlocker = true;
        } else {
            otherBlocker = true;
        }
    }
    // The advisory, the measured drift or a clock blocker is enough on its own. The measured drift
    // counts only when the check was ok, and the limit itself is still accepted: with 60 minutes
    // allowed, 60 is not drifted and 61 is.
    const bool clockDrifted = p.clockDriftAdvisory ||
                              (p.clockDrift.ok && p.clockDrift.driftMinutesAbs > p.clockDrift.allowedDriftMinutes) ||
                              clockBlocker;

    // The details are written before the outcome is chosen, so each outcome carries them. Their
    // keys are fixed and not translated, unlike the message texts.
    std::u16string t;
    auto line = [&t](std::u16string_view text) {
        t += text;
        t += u"\r\n";
    };
    line(u"preflightResult=" + wideText(core::preflightVerdictName(p.result)));
    if (p.connectionKind == device::datecs::DatecsTransportConnectionType::TCP) {
        line(u"endpoint=" + wideText(p.endpoint));
    } else {
        line(u"port=" + wideText(p.portName) + u" baud=" + decimalText(p.baudRate));
    }
    for (const auto& b : p.blockers) {
        line(u"blocker=" + wideText(b.code) + u" internalErrorCode=" + decimalText(b.internalErrorCode));
    }
    // Written for whichever source set the flag, so a clock blocker shows up twice: in its own
    // blocker line and here.
    if (clockDrifted) line(u"advisory=ClockDriftTooLarge internalErrorCode=-111025");
    for (const std::string& w : p.warnings) line(u"warning=" + wideText(w));
    for (const std::string& e : p.errors) line(u"error=" + wideText(e));
    line(u"command=62");
    line(u"clockOk=" + yesNo(p.clockExchange.ok));
    if (!p.clockParse.reading.deviceLocalIso.empty())
        line(u"parsedClock=" + wideText(p.clockParse.reading.deviceLocalIso));
    line(u"driftMinutesAbs=" + decimalText(p.clockDrift.driftMinutesAbs));
    line(u"command=74 ok=" + yesNo(p.statusExchange.ok));
    line(u"command=76 ok=" + yesNo(p.receiptExchange.ok));
    m.technicalDetails = t;
    m.showTechnicalDetails = false;

    // Both helpers write into m by reference. This one raises isWarning, while notReady touches
    // neither flag and tells its case through the status and texts alone.
    auto warning = [&](std::u16string message, std::u16string next) {
        m.isWarning = true;
        m.status = dialogTitleWarning(language);
        m.message = std::move(message);
        m.nextStep = std::move(next);
    };
    auto notReady = [&]() {
        m.status = dialogTitleError(language);
        m.message = ui::pickLanguageText(language, u"Касса сейчас не готова к новому чеку.",
                                         u"Aparatul de casă nu este gata acum pentru un bon nou.",
                                         u"The register is not ready for a new receipt right now.");
        m.nextStep =
            ui::pickLanguageText(language, u"Откройте технические подробности или папку журналов и устраните причину.",
                                 u"Deschideți detaliile tehnice sau folderul cu jurnale și remediați cauza.",
                                 u"Open the technical details or the logs and resolve the cause.");
    };
    // The first match wins and hides the rest. With a Z report blocker and a clock blocker
    // together, the message speaks only of the Z report and the clock is left to the details.
    if (zBlocker) {
        warning(
            ui::pickLanguageText(
                language, u"Требуется Z-отчёт.\nКасса не принимает новые чеки: прошло более 24 часов без Z-отчёта.",
                u"Este necesar raportul Z.\nAparatul de casă nu acceptă bonuri noi: au trecut peste 24 de ore fără raport Z.",
                u"A Z report is required.\nThe register will not accept new receipts: more than 24 hours without a Z report."),
            ui::pickLanguageText(language, u"Снимите Z-отчёт, затем проверьте снова.",
                                 u"Emiteți raportul Z, apoi verificați din nou.",
                                 u"Print the Z report, then check again."));
    } else if (otherBlocker) {
        // Tested before the clock, so a drifted clock cannot turn an unrelated blocker into a mere
        // warning.
        notReady();
    } else if (clockDrifted) {
        // A clock blocker with no other blocker ends here as a warning, and the verdict is not
        // looked at.
        warning(ui::uiText(375, language), ui::uiText(376, language));
    } else if (p.result == PreflightVerdict::Allow && p.allowedToStartFiscalReceipt) {
        // Success needs both the Allow verdict and the permission to start a fiscal receipt.
        m.isSuccess = true;
        m.status = dialogTitleSuccess(language);
        m.message = ui::pickLanguageText(language, u"Касса готова к работе.", u"Aparatul de casă este gata de lucru.",
                                         u"The register is ready.");
        m.nextStep = ui::pickLanguageText(language, u"Можно запускать обработку.", u"Puteți porni procesarea.",
                                          u"You can start processing.");
    } else if (p.result == PreflightVerdict::NeedsReview || p.result == PreflightVerdict::Allow) {
        // Allow gets here only when allowedToStartFiscalReceipt is false, so the two fields
        // disagreeing gives a warning, not success.
        warning(ui::uiText(373, language), ui::uiText(374, language));
    } else {
        // The remaining verdicts count as not ready even when the blocker list is empty.
        notReady();
    }
    return m;
}

OperatorDialogModel showDeviceIdentityResult(std::string_view model, std::string_view number,
                                             const EndpointDescription& endpoint, bool ok, std::string_view language) {
    OperatorDialogModel m;
    m.title = ui::uiText(299, language);
    // The readable form for the success message, for example "COM3 · 115200" for a serial port.
    // The details below use key=value pairs for the same data.
    const std::u16string where = endpoint.kind == device::datecs::DatecsTransportConnectionType::TCP
                                     ? wideText(endpoint.endpointText)
                                     : wideText(endpoint.comPort) + u" · " + decimalText(endpoint.baudRate);
    // Filled in before the result is tested, so a failed read still reports its endpoint, possibly
    // with an empty model or number.
    m.technicalDetails = u"model=" + wideText(model) + u"\r\nfiscalDeviceNumber=" + wideText(number) + u"\r\n";
    if (endpoint.kind == device::datecs::DatecsTransportConnectionType::TCP) {
        m.technicalDetails += u"endpoint=" + wideText(endpoint.endpointText) + u"\r\n";
    } else {
        m.technicalDetails +=
            u"com=" + wideText(endpoint.comPort) + u" baud=" + decimalText(endpoint.baudRate) + u"\r\n";
    }
    // A read that was ok but gave no number is treated as a failure. An empty model is accepted
    // and replaced by the maker's name.
    if (ok && !number.empty()) {
        m.isSuccess = true;
        m.status = dialogTitleSuccess(language);
        m.message = (model.empty() ? std::u16string(u"DATECS") : wideText(model)) + u"\r\n" + where + u"\r\n" +
                    ui::uiText(192, language) + u" " + wideText(number);
    } else {
        m.status = dialogTitleError(language);
        m.message = ui::pickLanguageText(language, u"Не удалось прочитать данные кассы.",
                                         u"Nu s-au putut citi datele aparatului de casă.",
                                         u"Could not read the register's identity.");
        m.nextStep = ui::pickLanguageText(language, u"Проверьте кабель и порт, затем повторите.",
                                          u"Verificați cablul și portul, apoi reîncercați.",
                                          u"Check the cable and port, then try again.");
    }
    return m;
}

std::optional<ui::MessageBoxSpec> ClockDriftNoticeOnce::take(std::string_view language, bool answered,
                                                             const device::datecs::DatecsClockDriftCheck& drift) {
    // An unusable reading returns before the flag is set, so the chance stays open for a later
    // one.
    if (used_ || !answered || !drift.ok || drift.severity == device::datecs::DatecsCheckSeverity::Unknown) {
        return std::nullopt;
    }
    // Set before the comparison on purpose of order: below it, a first reading within the limit
    // would leave the notice available to a later reading.
    used_ = true;
    // The limit is inclusive, in step with the strict comparison in the readiness dialog.
    if (drift.driftMinutesAbs <= drift.allowedDriftMinutes) return std::nullopt;
    return ui::makeYesNoBox(ui::uiText(377, language), ui::uiText(375, language) + u"\n" + ui::uiText(382, language),
                            ui::uiText(380, language), ui::uiText(381, language));
}

}  // namespace zlv::shell
