/*
 * Decides whether the register's clock may move to a target time and prints the decision with its
 * reasons. runTimeChangeSafetyPlan settles the target and the last document time, reads the
 * register with commands 62, 74 and 76, and passes the facts to evaluateTimeChangeSafety. That
 * function does no I/O and returns at the first rule that applies, so the order of its checks is
 * part of the policy. The formatters turn a decision or a whole plan into key=value text.
 */
#include "core/checks/time_change_plan.h"

#include <chrono>
#include <sstream>

#include "core/checks/exchange_answer.h"
#include "core/checks/time_target.h"
#include "core/util/date.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/device_clock.h"
#include "device/datecs/device_io.h"
#include "device/datecs/report_text.h"

namespace zlv::core {

namespace dd = device::datecs;
using K = TimeChangeDecisionKind;

namespace {

constexpr const char* kDryRunNote =
    "Dry-run frame can be built, but real execution remains blocked until preflight, Z state, and last printed "
    "document rules are checked.";

// Six strings by position: the message in Russian, Romanian and English, then the recommended
// action in the same order. A swapped pair would show up only in the report.
const dd::TrilingualMessageTexts kAllowed = {
    "Изменение времени логически допустимо только для dry-run. Программа не устанавливает часы кассового "
    "аппарата.",
    "Modificarea orei este permisă logic doar pentru dry-run. Programul nu setează ceasul casei de marcat.",
    "Time change is logically allowed for dry-run only. This program does not set the register's clock.",
    "Используйте --datecs-time-sync-dry-run для просмотра кадра. Реальное изменение времени заблокировано.",
    "Folosiți --datecs-time-sync-dry-run pentru a inspecta cadrul. Modificarea reală a orei este blocată.",
    "Use --datecs-time-sync-dry-run to inspect the frame. Real time change remains blocked."};
const dd::TrilingualMessageTexts kZRequired = {
    "Изменение времени заблокировано: требуется Z-отчёт (24 часа). Сначала снимите Z-отчёт, повторите preflight, "
    "затем повторно оцените изменение времени.",
    "Modificarea orei este blocată: raportul Z este necesar (24h). Tipăriți mai întâi raportul Z, repetați "
    "preflight, apoi reevaluați modificarea orei.",
    "Time change is blocked: Z report is required (24h). Print the Z report first, repeat preflight, then "
    "re-evaluate time change.",
    "Снимите Z-отчёт вручную через отдельное подтверждённое действие, затем выполните --datecs-preflight-check и "
    "--datecs-time-change-safety-plan.",
    "Tipăriți raportul Z manual printr-o acțiune confirmată separat, apoi rulați --datecs-preflight-check și "
    "--datecs-time-change-safety-plan.",
    "Print the Z report manually through a separately confirmed action, then run --datecs-preflight-check and "
    "--datecs-time-change-safety-plan."};
const dd::TrilingualMessageTexts kNotZeroed = {
    "Изменение времени заблокировано: кассовый аппарат не обнулён (не в нулевом состоянии).",
    "Modificarea orei este blocată: casa de marcat nu este zeroată (nu este în stare zero).",
    "Time change is blocked: fiscal device is not zeroed (not in zero state).",
    "Снимите Z-отчёт или устраните блокирующее состояние, затем повторите preflight.",
    "Tipăriți raportul Z sau eliminați starea blocantă, apoi repetați preflight.",
    "Print the Z report or clear the blocking state, then repeat preflight."};
// The empty actions still get their key= lines in the report. These texts name 24 hours outright
// while the limit itself comes from maxForwardHours, so another limit needs new wording here.
const dd::TrilingualMessageTexts kForward = {
    "Перенос времени вперёд более чем на 24 часа за один шаг заблокирован. Выполните пошаговые изменения вручную с "
    "повторными проверками.",
    "Mutarea orei înainte cu mai mult de 24 de ore într-un singur pas este blocată. Efectuați modificări manuale pas "
    "cu pas cu verificări repetate.",
    "Moving time forward more than 24 hours in one step is blocked. Perform manual step-by-step changes with "
    "repeated checks.",
    "",
    "",
    "Split into manual steps of at most 24 hours each. No automatic multi-step time changes."};
const dd::TrilingualMessageTexts kLastUnknown = {
    "Перенос времени назад заблокирован: время последнего напечатанного документа неизвестно.",
    "Mutarea orei înapoi este blocată: ora ultimului document tipărit este necunoscută.",
    "Backward time change is blocked: last printed document time is unknown.",
    "",
    "",
    "Provide --last-document-time on --datecs-time-change-safety-plan."};
const dd::TrilingualMessageTexts kBeforeLast = {
    "Перенос времени назад заблокирован: целевое время раньше последнего напечатанного документа.",
    "Mutarea orei înapoi este blocată: ora țintă este anterioară ultimului document tipărit.",
    "Backward time change is blocked: target time is earlier than the last printed document.",
    "",
    "",
    ""};
const dd::TrilingualMessageTexts kNeedsReview = {
    "Текущее время ККМ неизвестно. Реальное изменение времени заблокировано до проверки preflight и правил "
    "безопасности.",
    "Ora curentă a casei de marcat este necunoscută. Modificarea reală a orei este blocată până la verificarea "
    "preflight și a regulilor de siguranță.",
    "Current fiscal device time is unknown. Real time change is blocked until preflight and safety rules are "
    "checked.",
    "",
    "",
    "Use --datecs-time-change-safety-plan with read-only commands 62 and 74."};

void writeDecisionFlags(std::ostringstream& out, const TimeChangeDecision& d) {
    out << "allowedForRealExecution=" << dd::yesNoText(d.allowedForRealExecution) << '\n';
    out << "allowedForDryRun=" << dd::yesNoText(d.allowedForDryRun) << '\n';
    out << "requiresZReportFirst=" << dd::yesNoText(d.requiresZReportFirst) << '\n';
    out << "requiresRepeatPreflight=" << dd::yesNoText(d.requiresRepeatPreflight) << '\n';
    out << "requiresLastDocumentTime=" << dd::yesNoText(d.requiresLastDocumentTime) << '\n';
}

void writeDecisionTexts(std::ostringstream& out, const TimeChangeDecision& d) {
    out << "messageRu=" << d.messageRu << '\n';
    out << "messageRo=" << d.messageRo << '\n';
    out << "messageEn=" << d.messageEn << '\n';
    out << "recommendedActionRu=" << d.recommendedActionRu << '\n';
    out << "recommendedActionRo=" << d.recommendedActionRo << '\n';
    out << "recommendedActionEn=" << d.recommendedActionEn << '\n';
}

// Here ok means that a rule was reached and applied, not that the change may go ahead: a blocked
// outcome has ok=true as well. The requires flags and allowedForDryRun are left alone, so the
// caller sets those its outcome needs.
void decide(TimeChangeDecision& d, K kind, const dd::TrilingualMessageTexts& texts) {
    d.ok = true;
    d.decision = kind;
    dd::setMessageTexts(d, texts);
}

}  // namespace

// The default branch covers BlockedInvalidInput and values outside the enum, so a new kind without
// its own case would be reported as invalid input.
std::string timeChangeDecisionName(TimeChangeDecisionKind kind) {
    switch (kind) {
        case K::AllowedForDryRunOnly: return "AllowedForDryRunOnly";
        case K::BlockedZReportRequired: return "BlockedZReportRequired";
        case K::BlockedNotZeroed: return "BlockedNotZeroed";
        case K::BlockedForwardMoreThan24Hours: return "BlockedForwardMoreThan24Hours";
        case K::BlockedBackwardLastDocumentUnknown: return "BlockedBackwardLastDocumentUnknown";
        case K::BlockedBackwardBeforeLastDocument: return "BlockedBackwardBeforeLastDocument";
        case K::NeedsReview: return "NeedsReview";
        default: return "BlockedInvalidInput";
    }
}

std::string timeChangeDirectionName(TimeChangeDirection direction) {
    switch (direction) {
        case TimeChangeDirection::Forward: return "Forward";
        case TimeChangeDirection::Backward: return "Backward";
        default: return "None";
    }
}

// Writes seconds only on success. Years run from 1970 to 9999, wider than the 2020 to 2099 of
// isValidCalendarDateTime, so a register whose clock reads 2015 can still be compared with the
// target.
bool parseIsoLocalDateTime(std::string_view text, std::int64_t& seconds, const Clock& clock) {
    // 19 is the length of YYYY-MM-DDTHH:MM:SS. The scanner takes numbers of any width, so without
    // this test an unpadded 2024-5-1T9:5:0 would pass.
    if (text.size() < 19) return false;
    std::vector<std::int32_t> n;
    if (scanDateTimePattern(text, "%d-%d-%dT%d:%d:%d", n) != 6) return false;
    const std::int32_t year = n[0], month = n[1], day = n[2], hour = n[3], minute = n[4], second = n[5];
    // The month is tested before daysInMonth is called with it; the chain has to keep that order.
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return false;
    }
    const auto instant = dd::localCivilToInstant(clock, year, month, day, hour, minute, second);
    seconds = std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch()).count();
    return true;
}

// An absent time is not an error: known stays false, and the evaluator asks for the time only when
// the clock would go back. An unreadable time also leaves known false, and the entry in errors
// tells the two cases apart. The text goes through the same parser as the target, so isoLocal
// comes out in the form that parseIsoLocalDateTime reads.
LastDocumentInfo readLastDocumentInfo(const TimeChangeSafetyOptions& options) {
    LastDocumentInfo info;
    if (options.lastDocumentTime.empty()) return info;
    const TimeSyncTargetInput parsed = parseTimeSyncTargetInput(options.lastDocumentTime);
    if (!parsed.valid) {
        info.errors.push_back("invalid --last-document-time");
        return info;
    }
    info.known = true;
    info.source = "cli";
    info.documentType = options.lastDocumentType.empty() ? "printed-document" : options.lastDocumentType;
    info.isoLocal = parsed.isoLocal;
    info.inputText = options.lastDocumentTime;
    return info;
}

// Leaves direction and deltas as the evaluator set them. It serves a forward move within the
// limit, no move at all, and a backward move that does not pass the last document.
void setTimeChangeDryRunOnlyTexts(TimeChangeDecision& decision) {
    decision.ok = true;
    decision.decision = K::AllowedForDryRunOnly;
    decision.allowedForRealExecution = false;
    decision.allowedForDryRun = true;
    dd::setMessageTexts(decision, kAllowed);
}

// Order of precedence: missing target, unknown register time, due Z report, device not zeroed, and
// only then the size and direction of the move. A due Z report therefore blocks even a change of
// zero seconds, and the outcomes decided before the subtraction keep direction None and deltas of
// 0. The paths that fail on bad input leave ok=false and the default kind, BlockedInvalidInput.
TimeChangeDecision evaluateTimeChangeSafety(const TimeChangeSafetyInput& input, const Clock& clock) {
    TimeChangeDecision d;
    if (!input.targetKnown || input.targetIso.empty()) {
        d.errors.push_back("target time missing or invalid");
        d.messageEn = "Target time is missing or invalid.";
        return d;
    }
    // Without a current reading there is nothing to subtract from. The dry run stays open because
    // showing a frame needs only the target.
    if (!input.currentKnown || input.currentIso.empty()) {
        decide(d, K::NeedsReview, kNeedsReview);
        d.allowedForDryRun = true;
        d.warnings.push_back(kDryRunNote);
        return d;
    }
    // Tested before zeroed because both conditions can hold at once, and only this outcome sets
    // the two follow-up flags.
    if (input.zReportRequired) {
        decide(d, K::BlockedZReportRequired, kZRequired);
        d.requiresZReportFirst = true;
        d.requiresRepeatPreflight = true;
        return d;
    }
    // zeroed counts only together with statusKnown; its default is false and would otherwise block
    // a caller that has no status.
    if (input.statusKnown && !input.zeroed) {
        decide(d, K::BlockedNotZeroed, kNotZeroed);
        return d;
    }
    std::int64_t current = 0, target = 0;
    if (!parseIsoLocalDateTime(input.currentIso, current, clock) ||
        !parseIsoLocalDateTime(input.targetIso, target, clock)) {
        d.errors.push_back("datetime parse failed");
        d.messageEn = "Current or target time could not be parsed.";
        return d;
    }
    // Both values are UTC seconds, so the difference is elapsed time. If local clocks go forward
    // one hour in between, the same hour on the next day is 82800 seconds away, not 86400.
    d.deltaSeconds = target - current;
    const std::int64_t absDelta = d.deltaSeconds < 0 ? -d.deltaSeconds : d.deltaSeconds;
    // Both divisions drop the remainder: 5399 seconds give 89 minutes and 1 hour. The rules below
    // compare deltaSeconds, so the rounding reaches only the report.
    d.deltaMinutesAbs = static_cast<std::int32_t>(absDelta / 60);
    d.deltaHoursAbs = static_cast<std::int32_t>(absDelta / 3600);
    if (d.deltaSeconds > 0) {
        d.direction = TimeChangeDirection::Forward;
        // The limit is inclusive: with 24 hours, 86400 seconds pass and 86401 are blocked.
        if (d.deltaSeconds <= static_cast<std::int64_t>(input.maxForwardHours) * 3600) {
            setTimeChangeDryRunOnlyTexts(d);
        } else {
            decide(d, K::BlockedForwardMoreThan24Hours, kForward);
        }
        return d;
    }
    if (d.deltaSeconds == 0) {
        d.direction = TimeChangeDirection::None;
        setTimeChangeDryRunOnlyTexts(d);
        return d;
    }
    d.direction = TimeChangeDirection::Backward;
    // Only a backward move looks at the last document, since only it could put the clock before
    // something already printed.
    if (!input.lastDocument.known) {
        decide(d, K::BlockedBackwardLastDocumentUnknown, kLastUnknown);
        d.requiresLastDocumentTime = true;
        return d;
    }
    std::int64_t last = 0;
    if (!parseIsoLocalDateTime(input.lastDocument.isoLocal, last, clock)) {
        d.errors.push_back("last printed document time invalid");
        return d;
    }
    // Equality is allowed. With the register at 15:00:00 and the last document at 14:30:00, a
    // target of 14:30:00 passes and 14:29:59 is blocked.
    if (target >= last) {
        setTimeChangeDryRunOnlyTexts(d);
    } else {
        decide(d, K::BlockedBackwardBeforeLastDocument, kBeforeLast);
    }
    return d;
}

std::string formatTimeChangeSafetyBlock(const TimeChangeDecision& d) {
    std::ostringstream out;
    out << "[Time Change Safety]\n";
    out << "decision=" << timeChangeDecisionName(d.decision) << '\n';
    out << "direction=" << timeChangeDirectionName(d.direction) << '\n';
    writeDecisionFlags(out, d);
    out << "deltaSeconds=" << d.deltaSeconds << '\n';
    out << "deltaMinutesAbs=" << d.deltaMinutesAbs << '\n';
    out << "deltaHoursAbs=" << d.deltaHoursAbs << '\n';
    writeDecisionTexts(out, d);
    out << '\n' << kDryRunNote << "\n\n";
    out << dd::warningsAndErrorsText(d.warnings, d.errors);
    return out.str();
}

// A bad target, a bad last document time or unusable settings end the plan before the first
// exchange, with the decision still at its default. From the first exchange on there is no early
// return, so a failed read still leads to an evaluation.
TimeChangeSafetyPlan runTimeChangeSafetyPlan(const AppConfig& config, const std::string& configFile,
                                             const TimeChangeSafetyOptions& options) {
    const Clock& clock = dd::deviceLinkProvider().clock();
    TimeChangeSafetyPlan plan;
    plan.configFile = configFile;
    // pcNow wins over dateTimeText, which is then not parsed. The computer's time is taken once,
    // ahead of the exchanges, and stays fixed for the whole plan.
    const TimeSyncTargetInput target =
        options.pcNow ? pcNowTimeSyncTarget(clock) : parseTimeSyncTargetInput(options.dateTimeText);
    if (!target.valid) {
        plan.errors.push_back("target datetime invalid");
        return plan;
    }
    plan.targetTimeKnown = true;
    plan.targetTimeIso = target.isoLocal;
    plan.lastDocument = readLastDocumentInfo(options);
    // known is also false when no time was given, so the option text is tested too; otherwise a
    // plan without a last document time would end here.
    if (!options.lastDocumentTime.empty() && !plan.lastDocument.known) {
        plan.errors.insert(plan.errors.end(), plan.lastDocument.errors.begin(), plan.lastDocument.errors.end());
        return plan;
    }
    if (!readRequestsUsable(config, {dd::kCmdReadDateTime, dd::kCmdStatus, dd::kCmdReceiptStatus}, plan.errors))
        return plan;
    plan.clockExchange = dd::exchangeDatecsCommand(v1ReadRequest(config, configFile, 62));
    // An answer that arrives but does not parse adds no error: the time stays unknown and the
    // decision becomes NeedsReview. A failed exchange leads to the same decision but also adds a
    // plan error, which makes plan.ok false.
    if (plan.clockExchange.clockParseAttempted && plan.clockExchange.clockParse.reading.parsed) {
        plan.currentDeviceTimeKnown = true;
        plan.currentDeviceTimeIso = plan.clockExchange.clockParse.reading.deviceLocalIso;
    } else if (!plan.clockExchange.ok) {
        plan.errors.push_back("command 62 read failed");
    }
    plan.statusExchange = dd::exchangeDatecsCommand(v1ReadRequest(config, configFile, 74));
    plan.receiptExchange = dd::exchangeDatecsCommand(v1ReadRequest(config, configFile, 76));
    // A due Z report is read as the preflight reads it, whichever of the
    // three answers says so.
    plan.zReportRequired =
        !zReportDueSource({&plan.clockExchange, &plan.statusExchange, &plan.receiptExchange}).empty();

    TimeChangeSafetyInput input;
    input.currentKnown = plan.currentDeviceTimeKnown;
    input.currentIso = plan.currentDeviceTimeIso;
    input.targetKnown = plan.targetTimeKnown;
    input.targetIso = plan.targetTimeIso;
    input.zReportRequired = plan.zReportRequired;
    input.statusKnown = plan.statusExchange.ok && plan.statusExchange.parseOk;
    input.zeroed = !plan.zReportRequired;
    input.lastDocument = plan.lastDocument;
    input.maxForwardHours = 24;
    plan.decision = evaluateTimeChangeSafety(input, clock);
    // Tells whether the plan was carried out, not whether the change is allowed:
    // BlockedZReportRequired without plan errors still gives ok=true.
    plan.ok = plan.errors.empty() && plan.targetTimeKnown;
    return plan;
}

// Also works on a plan that ended early: fields not reached print their defaults and the reasons
// stand under Errors. Plan errors and decision errors are separate lists; the latter come out with
// the safety block at the end.
std::string formatTimeChangeSafetyPlan(const TimeChangeSafetyPlan& plan) {
    const TimeChangeDecision& d = plan.decision;
    std::ostringstream out;
    out << "DATECS time-change safety plan\n";
    out << "configFile=" << plan.configFile << '\n';
    out << "currentDeviceTimeIso=" << plan.currentDeviceTimeIso << '\n';
    out << "currentDeviceTimeKnown=" << dd::yesNoText(plan.currentDeviceTimeKnown) << '\n';
    out << "targetTimeIso=" << plan.targetTimeIso << '\n';
    out << "targetTimeKnown=" << dd::yesNoText(plan.targetTimeKnown) << '\n';
    out << "zReportRequired=" << dd::yesNoText(plan.zReportRequired) << '\n';
    out << "lastPrintedDocumentKnown=" << dd::yesNoText(plan.lastDocument.known) << '\n';
    out << "lastPrintedDocumentTimeIso=" << plan.lastDocument.isoLocal << '\n';
    out << "direction=" << timeChangeDirectionName(d.direction) << '\n';
    out << "deltaSeconds=" << d.deltaSeconds << '\n';
    out << "deltaMinutesAbs=" << d.deltaMinutesAbs << '\n';
    out << "decision=" << timeChangeDecisionName(d.decision) << '\n';
    writeDecisionFlags(out, d);
    writeDecisionTexts(out, d);
    out << "\nNo command 61 was sent.\nFiscal device time was not changed.\nNo Z report was executed.\n"
           "No automatic retry was performed.\n\n";
    if (!plan.errors.empty()) out << "Errors:\n" << dd::dashListText(plan.errors) << '\n';
    out << formatTimeChangeSafetyBlock(d);
    return out.str();
}

}  // namespace zlv::core
