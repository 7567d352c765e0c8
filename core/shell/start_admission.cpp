/*
 * Asks the register a series of read questions and boils the answers down to one go or no-go for
 * the start. Data moves one way: the raw result is filled first, joined with the folder check into
 * plain facts, and the facts run through an ordered rule table that yields a code and notices. No
 * state is kept between calls, so the questions can run on one thread and the decision on another.
 * The remaining helpers pick the register's key, space out boot retries and turn settings messages
 * into the operator's language.
 */
#include "core/shell/start_admission.h"

#include "core/checks/exchange_answer.h"
#include "core/config/config_file.h"
#include "core/shell/device_polls.h"
#include "core/shell/register_status_read.h"
#include "core/util/text.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_identity.h"
#include "device/datecs/receipt_status.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"
#include "device/datecs/command_codes.h"

namespace zlv::shell {

namespace dd = zlv::device::datecs;
using core::ZRequirementState;

namespace {

// Fields not set here keep the defaults of the request type, so the two requests built this way
// differ only in their command code.
dd::DatecsCommandExchangeRequest defaultRequest(const core::AppConfig& settings, std::int32_t command) {
    dd::DatecsCommandExchangeRequest request;
    request.settings = settings;
    request.commandCode = command;
    return request;
}

// Merges three sources, strongest first: the 24-hour flag of the status answer, then DFR_needed,
// then the computed deadline. Call it only after zRequired24h, dfrRead, dfrNeeded and zDeadline
// are filled; on an untouched result it gives Unknown.
ZRequirementState combinedZState(const StartAdmissionResult& r) {
    if (r.zRequired24h) return ZRequirementState::Required;
    if (!r.dfrRead) return ZRequirementState::Unknown;
    switch (yesNoReading(r.dfrNeeded)) {
        // A DFR_needed of "0" settles the state as Clear without a look at the deadline, while "1"
        // leaves the choice to zDeadline. With "1" and an undecided deadline the state is Unknown,
        // and since dfrRead is true by then, the start is refused.
        case 1: return ZRequirementState::Clear;
        case 2:
            if (r.zDeadline.state == ZRequirementState::Required) return ZRequirementState::Required;
            if (r.zDeadline.state == ZRequirementState::Clear) return ZRequirementState::Clear;
            return ZRequirementState::Unknown;
        default: return ZRequirementState::Unknown;
    }
}

}  // namespace

StartAdmissionResult runStartAdmission(const core::AppConfig& settings) {
    StartAdmissionResult r;
    const dd::DatecsDeviceIdentity identity = dd::readDatecsDeviceIdentity(settings, 0);
    r.identity = makeDeviceIdentityCheck(identity);

    // A register that did not identify itself is not asked for these values, so their read flags
    // stay false. A flag such as dfrRead says that the question was put, not that the answer was
    // usable: it is true even when the yes/no reading is unknown.
    if (identity.ok) {
        const WidthAndClockRead more = readWidthAndClock(settings, "start-admission-clock");
        r.printColumns = more.printColumns;
        r.printColumnsRead = true;
        r.clockDriftChecked = more.clockDriftChecked;
        r.clockDrift = more.clockDrift;
        r.clockKnown = more.clockKnown;
        r.clockReading = more.clockReading;

        r.dfrNeeded =
            core::readDeviceParameter(settings, core::DeviceParameter::DFR_needed, "start-admission-dfr-needed");
        r.dfrRead = true;
        r.fiscalized =
            core::readDeviceParameter(settings, core::DeviceParameter::Fiscalized, "start-admission-fiscalized");
        r.fiscalizedRead = true;
        r.block24h = core::readBlock24h(settings, "start-admission-block24h");
        r.block24hRead = true;
        // Needs both the clock reading and the Block24h answer, so it has to follow those two
        // reads.
        r.zDeadline = core::evaluateZReportDeadline(r.block24h, r.clockKnown, r.clockReading);
    }

    const dd::DatecsCommandExchangeResult status = dd::exchangeDatecsCommand(defaultRequest(settings, dd::kCmdStatus));
    r.statusAnswered = status.ok;
    const RegisterStatusFacts facts = registerStatusFacts(status);
    r.zRequired24h = status.isZReportRequired24h();
    // Reads zRequired24h from the result, so the line above must come first; otherwise a Z report
    // demanded by the status answer would be missed.
    r.zState = combinedZState(r);
    r.coverOpen = facts.coverOpen;
    r.paperProblem = facts.paperProblem;
    r.statusWarnings = facts.warnings;

    const dd::DatecsCommandExchangeResult receipt =
        dd::exchangeDatecsCommand(defaultRequest(settings, dd::kCmdReceiptStatus));
    r.receiptStatusAnswered = receipt.ok;
    // Tests parseOk and not ok, so an answer that could be parsed is evaluated even if the
    // exchange did not succeed.
    if (receipt.parseOk) {
        const dd::DatecsReceiptStatus parsed =
            dd::parseReceiptStatus(core::exchangeResponseDataText(receipt), core::exchangeStatusBytes(receipt));
        // receiptStatusOpen keeps what this command alone said, while receiptOpen is the merged
        // verdict that the steps below may still change.
        r.receiptStatusOpen = parsed.receiptOpen;
        r.receiptOpen = parsed.receiptOpen;
        // An error answer proves no receipt closed: only a readable state counts as parsed.
        const std::string data = core::exchangeResponseDataText(receipt);
        r.receiptStatusParsed = dd::checkDatecsReceiptStatus(std::vector<std::uint8_t>(data.begin(), data.end()),
                                                             core::exchangeStatusBytes(receipt))
                                    .knownState != dd::DatecsReceiptKnownState::Unknown;
    }
    // Either answer can raise an open receipt: a hint in the status overrules a receipt answer
    // that says closed. Only when neither exchange succeeded is the verdict put back to false; the
    // silence then shows as the device_no_answer notice.
    if (facts.openReceiptPossible) r.receiptOpen = true;
    if (!receipt.ok && !status.ok) r.receiptOpen = false;
    return r;
}

// Problems are turned round into positive facts because StartAdmissionFacts begins with everything
// false: a folder or receipt fact left unfilled refuses the start instead of letting it pass.
StartAdmissionFacts makeStartAdmissionFacts(const StartAdmissionResult& result,
                                            const core::FolderHealthReport& folders) {
    StartAdmissionFacts f;
    f.identified = result.identity.hasDeviceNumber;
    f.statusAnswered = result.statusAnswered;
    f.noOpenReceipt = !result.receiptOpen;
    f.zState = result.zState;
    f.dfrRead = result.dfrRead;
    f.paperAndCoverOk = !result.coverOpen && !result.paperProblem;
    f.inputFolderOk = folders.inputOk;
    f.outputFolderOk = folders.outputOk;
    f.errorFolderOk = folders.errorOk;
    f.logFolderOk = folders.logOk;
    f.archiveFolderOk = folders.archiveOk;
    return f;
}

StartAdmissionDecision makeStartRefusal(std::string code, AdvisoryCardKind advisoryCardKind,
                                        std::vector<std::string> notices) {
    StartAdmissionDecision d;
    d.allowed = false;
    d.code = std::move(code);
    d.notices = std::move(notices);
    d.advisoryCardKind = advisoryCardKind;
    return d;
}

// Silence, paper and cover only add notices and never refuse by themselves.
StartAdmissionDecision evaluateStartAdmission(const StartAdmissionFacts& f) {
    std::vector<std::string> notices;
    if (!f.statusAnswered) notices.emplace_back("device_no_answer");
    if (!f.paperAndCoverOk) notices.emplace_back("paper_or_cover");

    struct Rule {
        bool refuses;
        const char* code;
        AdvisoryCardKind card;
    };
    // The order is the priority, because the first refusing rule gives the only code reported.
    // With an open receipt and a due Z report the operator sees open_receipt first. An Unknown Z
    // state refuses only if DFR_needed was asked.
    const Rule rules[] = {
        {!f.identified, "device_identity_unavailable", AdvisoryCardKind::None},
        {!f.noOpenReceipt, "open_receipt", AdvisoryCardKind::OpenReceipt},
        {!f.inputFolderOk, "input_folder_not_writable", AdvisoryCardKind::None},
        {!f.outputFolderOk, "output_folder_unavailable", AdvisoryCardKind::None},
        {!f.errorFolderOk, "error_folder_unavailable", AdvisoryCardKind::None},
        {!f.logFolderOk, "log_folder_unavailable", AdvisoryCardKind::None},
        {!f.archiveFolderOk, "archive_folder_unavailable", AdvisoryCardKind::None},
        {f.zState == ZRequirementState::Required, "z_report_required", AdvisoryCardKind::ZReportRequired},
        {f.dfrRead && f.zState == ZRequirementState::Unknown, "z_report_state_unknown", AdvisoryCardKind::None},
    };
    for (const Rule& rule : rules) {
        // Moving the notices inside the loop is sound because this path returns at once.
        if (rule.refuses) return makeStartRefusal(rule.code, rule.card, std::move(notices));
    }
    StartAdmissionDecision allowed;
    allowed.allowed = true;
    allowed.notices = std::move(notices);
    return allowed;
}

std::string registerEccOf(const DeviceIdentityCheck& identity) {
    std::string ecc = core::trimAsciiWhitespace(identity.fiscalNumber);
    // A fiscal number of blanks counts as missing, so the device number steps in.
    if (ecc.empty()) ecc = core::trimAsciiWhitespace(identity.deviceNumber);
    return ecc;
}

// Index 0 gives 5, 2 gives 30, and 3 or more stays at 60. The bound 4 is the length of the table
// and must change with it.
std::int32_t coldBootRetryDelaySeconds(std::int32_t retryIndex) {
    constexpr std::int32_t kDelays[] = {5, 15, 30, 60};
    if (retryIndex < 0) return kDelays[0];
    if (retryIndex >= 4) return kDelays[3];
    return kDelays[retryIndex];
}

std::u16string folderPathProblemText(std::string_view problem, std::string_view prefix, std::int32_t textId,
                                     std::string_view language) {
    // A problem shorter than the prefix compares unequal, so the later substr never starts past
    // the end.
    if (problem.substr(0, prefix.size()) != prefix) return {};
    return ui::formatNamedPlaceholders(ui::uiText(textId, language),
                                       {{u"path", core::utf8ToWide(problem.substr(prefix.size()))}});
}

std::u16string folderSettingProblemText(std::string_view problem, std::string_view language) {
    struct Exact {
        std::string_view message;
        ui::UiTextId text;
    };
    static constexpr Exact kExact[] = {
        {"inputFolder must not be empty", 253},   {"outputFolder must not be empty", 254},
        {"errorFolder must not be empty", 255},   {"logFolder must not be empty", 256},
        {"archiveFolder must not be empty", 257}, {"tcpHost must be an IPv4 address", 263},
    };
    // Whole messages are compared first, then prefixes with a path behind them. Both tables repeat
    // the wording of the validation messages, so a message reworded elsewhere falls through to the
    // untranslated text at the end.
    for (const Exact& e : kExact) {
        if (problem == e.message) return ui::uiText(e.text, language);
    }
    static constexpr Exact kPrefix[] = {
        {"inputFolder path is a file: ", 258},   {"outputFolder path is a file: ", 259},
        {"errorFolder path is a file: ", 260},   {"logFolder path is a file: ", 261},
        {"archiveFolder path is a file: ", 262},
    };
    for (const Exact& p : kPrefix) {
        std::u16string text = folderPathProblemText(problem, p.message, p.text, language);
        // Empty means that the prefix did not match, so the next one is tried.
        if (!text.empty()) return text;
    }
    if (problem.rfind(core::kQrDataTooLongPrefix, 0) == 0) {
        const std::string_view rest = problem.substr(core::kQrDataTooLongPrefix.size());
        // Takes the text up to the first space as the number; without a space the whole rest is
        // used.
        const std::string_view digits = rest.substr(0, rest.find(' '));
        return ui::replaceFirstPercent1(ui::uiText(737, language), core::utf8ToWide(digits));
    }
    return core::utf8ToWide(problem);
}

}  // namespace zlv::shell
