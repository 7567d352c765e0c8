/*
 * Builds the status panel's strings from codes, counts and records. Fixed wording comes mostly
 * from the text catalog by number and language, while names and paths arrive as UTF-8 and are
 * widened before they are inserted. The functions keep no state and build on each other: block
 * reasons and advisories fall back on one code table, and the last job's line takes its age from
 * the relative time text. Lines that depend on other lines, such as the activity line and the
 * device label, receive those as finished text. Several functions return empty text when there is
 * nothing to say.
 */
#include "core/shell/main_window_texts.h"

#include <charconv>

#include "core/shell/shell_text.h"

#include <algorithm>

#include "core/util/text.h"
#include "device/datecs/command_codes.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::shell {
namespace {

// Picks the Russian plural form from the last one or two digits: 1 and 21 take `one`, 2 to 4 and
// 22 to 24 take `few`, the rest take `many`. The check on the last two digits keeps 11 to 14 out
// of the first two groups, so 12 and 112 take `many` although they end in 2.
std::u16string russianAgo(std::int64_t n, std::u16string_view one, std::u16string_view few, std::u16string_view many) {
    const std::int64_t mod10 = n % 10;
    const std::int64_t mod100 = n % 100;
    std::u16string_view word = many;
    if (mod10 == 1 && mod100 != 11) {
        word = one;
    } else if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14)) {
        word = few;
    }
    std::u16string text = decimalText(n);
    text += u' ';
    text += word;
    text += u" назад";
    return text;
}

// The separator appears only between two non-empty parts, so a missing part never leaves a
// dangling dot.
std::u16string joinParts(std::u16string_view a, std::u16string_view b) {
    if (a.empty()) return std::u16string(b);
    if (b.empty()) return std::u16string(a);
    std::u16string text(a);
    text += u" · ";
    text += b;
    return text;
}

}  // namespace

std::u16string russianMinutesAgo(std::int64_t n) { return russianAgo(n, u"минуту", u"минуты", u"минут"); }
std::u16string russianHoursAgo(std::int64_t n) { return russianAgo(n, u"час", u"часа", u"часов"); }

std::u16string relativeTimeText(std::int64_t secondsAgo, std::string_view language,
                                std::string_view fallbackTimeTextUtf8) {
    // A time in the future, as after the clock was set back, counts as zero seconds and reads
    // "just now".
    const std::int64_t s = std::max<std::int64_t>(0, secondsAgo);
    if (s < 60) return ui::uiText(283, language);
    if (s < 3600) {
        // Whole minutes, rounded down: 119 seconds give 1 and 3599 give 59, so neither 0 nor 60
        // minutes can appear. The hours below work the same way and stay within 1 to 23.
        const std::int64_t n = s / 60;
        if (language == "en") return n == 1 ? u"1 minute ago" : decimalText(n) + u" minutes ago";
        if (language == "ro") return n == 1 ? u"acum 1 minut" : u"acum " + decimalText(n) + u" minute";
        return russianMinutesAgo(n);
    }
    if (s < 86400) {
        const std::int64_t n = s / 3600;
        if (language == "en") return n == 1 ? u"1 hour ago" : decimalText(n) + u" hours ago";
        if (language == "ro") return n == 1 ? u"acum 1 oră" : u"acum " + decimalText(n) + u" ore";
        return russianHoursAgo(n);
    }
    // A day or more: the time itself; without one, "just now" stands in its place.
    if (fallbackTimeTextUtf8.empty()) return ui::uiText(283, language);
    return core::widenUtf8(fallbackTimeTextUtf8);
}

ui::UiTextId startBlockerTextId(std::string_view code) {
    struct Entry {
        std::string_view code;
        ui::UiTextId id;
    };
    // Several codes may share one text, as the first three do. A code that is added here also
    // serves as an advisory text unless advisoryReasonTextId handles it first.
    static constexpr Entry kTable[] = {
        {"device_no_answer", 240},
        {"cash_register_not_found", 240},
        {"device_identity_unavailable", 240},
        {"device_waiting", 241},
        {"open_receipt", 242},
        {"z_report_required", 243},
        {"z_report_state_unknown", 244},
        {"paper_or_cover", 245},
        {"input_folder_not_writable", 246},
        {"input_folder_unavailable", 247},
        {"output_folder_unavailable", 248},
        {"error_folder_unavailable", 249},
        {"log_folder_unavailable", 250},
        {"archive_folder_unavailable", 251},
        {"job_store_unavailable", 252},
        {"waiting_job_blocks_next_input", 507},
        {"job_store_in_use", 760},
        {"input_folder_in_use", 761},
        {"job_store_lock_failed", 762},
    };
    for (const Entry& e : kTable) {
        if (e.code == code) return e.id;
    }
    // An unknown code still gets a text, so a block reason is never shown blank.
    return 278;
}

std::u16string startBlockerText(std::string_view code, std::string_view language, std::string_view pathUtf8) {
    ui::UiTextId id = startBlockerTextId(code);
    // Text 246 is therefore used only when no path is given; with a path both codes read the same.
    if (!pathUtf8.empty() && (code == "input_folder_not_writable" || code == "input_folder_unavailable")) id = 247;
    std::u16string text = ui::uiText(id, language);
    // Only a text that holds the placeholder is formatted; others are returned as the catalog has
    // them. With an empty path the placeholder is filled with nothing.
    if (text.size() >= 6 && text.find(u"{path}") != std::u16string::npos) {
        text = ui::formatNamedPlaceholders(text, {{u"path", core::widenUtf8(pathUtf8)}});
    }
    return text;
}

std::u16string blockReasonText(std::string_view code, std::string_view language, std::string_view detailUtf8,
                               PostZOfferPhase postZOfferPhase, std::string_view recoveryLocationUtf8) {
    if (code == "job_store_unavailable") {
        return startBlockerText(code, language, detailUtf8.empty() ? recoveryLocationUtf8 : detailUtf8);
    }
    // Only the codes listed here, and the job store case above, get their "{path}" filled. Any
    // other code takes the plain catalog text at the end, so a new code whose text holds the
    // placeholder has to be added to this list as well.
    if (code == "input_folder_unavailable" || code == "input_folder_not_writable" ||
        code == "output_folder_unavailable" || code == "error_folder_unavailable" || code == "log_folder_unavailable" ||
        code == "archive_folder_unavailable" || code == "job_store_in_use" || code == "input_folder_in_use" ||
        code == "job_store_lock_failed") {
        return startBlockerText(code, language, detailUtf8);
    }
    // Text 244 is the one "z_report_state_unknown" has in the table. Other block codes keep their
    // own text during the wait.
    if (postZOfferPhase == PostZOfferPhase::AwaitingClearConfirmation && code == "z_report_required")
        return ui::uiText(244, language);
    return ui::uiText(startBlockerTextId(code), language);
}

// Some conditions are worded differently as an advisory than as a blocker: "paper_or_cover" gives
// 266 here but 245 as a block reason. Codes without an advisory wording use the blocker table, and
// through it the general text 278.
ui::UiTextId advisoryReasonTextId(std::string_view code) {
    if (code == "z_report_required") return 243;
    if (code == "paper_or_cover") return 266;
    if (code == "device_no_answer") return 267;
    if (code == "ej_full") return 268;
    if (code == "ej_nearly_full") return 269;
    if (code == "fm_fewer_than_60_reports") return 270;
    return startBlockerTextId(code);
}

std::vector<std::string> visibleAdvisories(std::string_view blockReasonCode,
                                           const std::vector<std::string>& advisories) {
    std::vector<std::string> out;
    for (const std::string& code : advisories) {
        // Only the Z report code is dropped. Any other advisory stays even if it equals the block
        // reason, and repeated codes are kept.
        if (blockReasonCode == "z_report_required" && code == "z_report_required") continue;
        out.push_back(code);
    }
    return out;
}

// The order of the checks is the priority. Nothing is offered while armed or busy, and an open
// receipt goes before a Z report. The wait for the Z confirmation is tested before both Z
// conditions, so an advisory still in the list cannot offer the same report again in the meantime.
NoticeAction secondaryActionKind(bool armed, bool busy, bool openReceiptAction,
                                 const std::vector<std::string>& advisories, bool zReportAction, bool awaitingZClear) {
    if (armed || busy) return NoticeAction::None;
    if (openReceiptAction) return NoticeAction::CheckOpenReceipt;
    if (awaitingZClear) return NoticeAction::None;
    if (zReportAction) return NoticeAction::PrintZReport;
    return std::find(advisories.begin(), advisories.end(), "z_report_required") != advisories.end()
               ? NoticeAction::PrintZReport
               : NoticeAction::None;
}

std::u16string appendChevron(std::u16string text) {
    text += u"  \u203A";
    return text;
}

std::u16string staleClaimsPillText(std::int32_t count, std::string_view language) {
    // Returns before the chevron is added; otherwise a count of zero would give a pill with text
    // instead of an empty one.
    if (count <= 0) return {};
    return appendChevron(ui::uiText(70, language) + u": " + decimalText(count));
}

std::u16string unfinishedJobsPillText(bool recoveryAttention, std::int32_t staleCount, std::string_view language) {
    // Recovery attention replaces the count: the pill then shows its own text even when staleCount
    // is 0.
    if (recoveryAttention) return appendChevron(ui::uiText(575, language));
    return staleClaimsPillText(staleCount, language);
}

std::u16string unresolvedJobsPillText(std::int32_t count, std::string_view language) {
    if (count <= 0) return {};
    return appendChevron(ui::formatNamedPlaceholders(ui::uiText(586, language), {{u"n", decimalText(count)}}));
}

// "Connected" is handled before the TCP branch and reads the same for both kinds of connection. An
// unknown status name gives empty text over TCP, but the general text 9 on a serial port.
std::u16string connectionStatusText(const DeviceSummary& device, std::string_view language) {
    const std::string& name = device.connectionText;
    if (name.empty()) return {};
    if (name == "Connected") return ui::uiText(118, language);
    if (device.isTcp) {
        const std::u16string endpoint = core::widenUtf8(device.tcpHost) + u":" + decimalText(device.tcpPort);
        // Over TCP both names share one text, which names host and port; on a serial port each has
        // its own.
        if (name == "ConnectionFailed" || name == "PortUnavailable") {
            return ui::replaceFirstPercent1(ui::uiText(601, language), endpoint);
        }
        if (name == "DeviceResponseError") return ui::replaceFirstPercent1(ui::uiText(602, language), endpoint);
        return {};
    }
    if (name == "ConnectionFailed") return ui::uiText(119, language);
    if (name == "DeviceResponseError") return ui::uiText(120, language);
    if (name == "PortUnavailable") return ui::uiText(121, language);
    return ui::uiText(9, language);
}

// Works in three steps: skip the root, drop trailing separators, take what follows the last
// separator left. For "C:\Jobs\In\" the root ends at 2, the rest becomes "\Jobs\In" and the name
// is "In". For "C:\" nothing is left and the "not set" text is returned. Comparing single bytes
// splits no character, since in UTF-8 a slash or backslash byte never occurs inside a longer
// sequence.
std::u16string folderDisplayName(std::string_view pathUtf8, std::string_view language) {
    auto isSep = [](char c) { return c == '\\' || c == '/'; };
    // The root ("C:", "C:\", "\\server\share\", "/") is never a name.
    std::size_t rootEnd = 0;
    if (pathUtf8.size() >= 2 && pathUtf8[1] == ':') {
        rootEnd = 2;
    } else if (pathUtf8.size() >= 2 && isSep(pathUtf8[0]) && isSep(pathUtf8[1])) {
        // Steps over the server and the share. In "\\srv\share\in" the first pass stops at 5 and
        // moves past the separator to 6, the second stops at 11, so the rest is "\in". A path that
        // ends earlier is all root and has no name.
        std::size_t pos = 2;
        for (int part = 0; part < 2 && pos < pathUtf8.size(); ++part) {
            while (pos < pathUtf8.size() && !isSep(pathUtf8[pos])) ++pos;
            if (part == 0 && pos < pathUtf8.size()) ++pos;
        }
        rootEnd = pos;
    }
    std::string_view rest = pathUtf8.substr(rootEnd);
    while (!rest.empty() && isSep(rest.back())) rest.remove_suffix(1);
    std::size_t cut = rest.size();
    while (cut > 0 && !isSep(rest[cut - 1])) --cut;
    const std::string_view name = rest.substr(cut);
    if (name.empty()) return ui::uiText(kTextNotSet, language);
    return core::widenUtf8(name);
}

// `mode` holds the ActivityMode values as a number. Stopped has no case of its own: it shares the
// default with any value outside the enum.
std::u16string activityLineText(std::int32_t mode, std::u16string_view lastJobLineText,
                                std::string_view currentFileNameUtf8, std::string_view inputFolderUtf8,
                                std::string_view language) {
    switch (mode) {
        case 0: {
            std::string_view name = currentFileNameUtf8;
            constexpr std::string_view kSuffix = ".zlv.processing";
            // Removes the claim suffix, so "a.txt.zlv.processing" shows as "a.txt". The size must
            // be strictly greater, so a name that is nothing but the suffix is kept whole instead
            // of becoming empty.
            if (name.size() > kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix) {
                name.remove_suffix(kSuffix.size());
            }
            std::u16string file = core::widenUtf8(name);
            if (file.empty()) file = ui::uiText(kTextNotSet, language);
            return ui::formatNamedPlaceholders(ui::uiText(172, language), {{u"file", file}});
        }
        case 1: return std::u16string(lastJobLineText);
        case 2:
            return ui::formatNamedPlaceholders(ui::uiText(171, language),
                                               {{u"folder", folderDisplayName(inputFolderUtf8, language)}});
        default:
            return ui::formatNamedPlaceholders(ui::uiText(173, language),
                                               {{u"folder", folderDisplayName(inputFolderUtf8, language)}});
    }
}

std::u16string lastJobLine(const LastJobRecord& record, std::string_view language, std::int64_t nowSeconds) {
    if (!record.valid) return {};
    const std::u16string file = core::widenUtf8(record.fileName);
    // A failed validation is decided by the final status before the display state is looked at,
    // and its line names only the file, without state or time.
    if (record.outcomeKind == core::RealJobFinalStatus::ValidationFailed) {
        return ui::formatNamedPlaceholders(ui::uiText(174, language), {{u"file", file}});
    }
    ui::UiTextId stateId = 9;
    switch (record.displayState) {
        case LastJobDisplayState::Paused: stateId = 1; break;
        case LastJobDisplayState::Waiting: stateId = 4; break;
        case LastJobDisplayState::Processing: stateId = 5; break;
        case LastJobDisplayState::Successful: stateId = 6; break;
        case LastJobDisplayState::Cancelled: stateId = 7; break;
        case LastJobDisplayState::Error: stateId = 8; break;
        case LastJobDisplayState::ZReportRequired: stateId = 166; break;
        default: stateId = 9; break;
    }
    const std::u16string state = ui::uiText(stateId, language);
    std::u16string text = ui::uiText(42, language) + u": " + file + u"  ·  " + state;
    // Without a known finish time the age cannot be computed, so the recorded time text is used as
    // it is. If that is empty too, the line ends after the state, with no separator behind it.
    if (record.time < 1) {
        if (!record.timeText.empty()) text += u"  ·  " + core::widenUtf8(record.timeText);
    } else {
        // The time text goes along as the fallback for jobs a day old or older. A finish time
        // later than nowSeconds gives a negative difference, which reads "just now".
        const std::u16string when = relativeTimeText(nowSeconds - record.time, language, record.timeText);
        text += u"  ·  " + when;
    }
    return text;
}

// Candidates must come in order of preference, normally the longest first, because the first one
// that fits ends the search.
std::u16string firstFittingText(const std::vector<std::u16string>& candidates, float maxWidth,
                                const TextMeasurer& measurer, float fontSizeDip, bool bold) {
    const std::u16string* last = nullptr;
    for (const std::u16string& c : candidates) {
        if (c.empty()) continue;
        // Without a usable width nothing is measured, and the most preferred non-empty text is
        // taken.
        if (maxWidth <= 0.0f) return c;
        // Half a unit of tolerance: at a width of 200 a text measuring 200.4 still fits, one of
        // 200.6 does not.
        if (measurer.textWidth(c, fontSizeDip, bold) <= maxWidth + 0.5f) return c;
        last = &c;
    }
    // This text may be wider than maxWidth; the caller gets it rather than nothing. The pointer
    // refers into `candidates`, so the text is copied on return.
    return last ? *last : std::u16string();
}

DeviceLabelLines deviceLabelLines(const DeviceSummary& device, std::string_view language, float line1Width,
                                  float line2Width, std::u16string_view connectionText, const TextMeasurer& measurer) {
    const std::u16string maker = device.manufacturer.empty() ? u"DATECS" : core::widenUtf8(device.manufacturer);
    const std::u16string model = core::widenUtf8(device.deviceModel);
    const std::u16string makerModel = model.empty() ? maker : maker + u" " + model;

    // A number that is empty or consists only of zeros counts as missing, as does any number while
    // the register is not identified. Text 168 then takes the number's place.
    const bool hasNumber = device.identified && device.deviceEcc.find_first_not_of('0') != std::string::npos;
    const std::u16string number =
        // The label and the number are never parted by a line break.
        hasNumber ? ui::uiText(kTextDeviceShortLabel, language) + u"\u00A0" + core::widenUtf8(device.deviceEcc)
                  : ui::uiText(168, language);

    std::u16string port;
    // The endpoint text wins over the COM port. A TCP device without one leaves `port` empty,
    // because its COM port would not describe the connection in use.
    if (!device.endpointText.empty()) {
        port = core::widenUtf8(device.endpointText);
    } else if (!device.isTcp) {
        port = core::widenUtf8(device.comPort);
    }
    DeviceLabelLines lines;
    // As the line gets narrower the maker is dropped first, then the model; the number part is in
    // every candidate and so is never lost.
    lines.line1 = firstFittingText({joinParts(makerModel, number), joinParts(model, number), number}, line1Width,
                                   measurer, kDeviceLineFontSize, false);
    // When space is short the connection text goes and the port stays. With an empty port the
    // second candidate is skipped, so the connection text remains even if it is too wide.
    lines.line2 =
        firstFittingText({joinParts(port, connectionText), port}, line2Width, measurer, kDeviceLineFontSize, false);
    return lines;
}

std::u16string datecsCommandNameText(std::string_view codeText, std::string_view language) {
    namespace dd = device::datecs;
    struct Name {
        std::int32_t code;
        ui::UiTextId text;
    };
    static constexpr Name kNames[] = {
        {dd::kCmdOpenFiscalReceipt, 749},
        {dd::kCmdSaleItem, 750},
        {dd::kCmdSubtotal, 767},
        {dd::kCmdPayment, 751},
        {dd::kCmdPrintFiscalText, 752},
        {dd::kCmdCloseFiscalReceipt, 753},
        {dd::kCmdCancelFiscalReceipt, 754},
        {dd::kCmdCashInOut, 755},
        {dd::kCmdOpenNonFiscalReceipt, 756},
        {dd::kCmdCloseNonFiscalReceipt, 757},
        {dd::kCmdPrintNonFiscalText, 758},
        {dd::kCmdXZReport, 759},
        {dd::kCmdOpenDrawer, 740},
        {dd::kCmdPrintBarcode, 768},
    };
    // std::from_chars does not skip leading blanks itself, so a padded code would fail to parse
    // without this.
    std::string_view text = codeText;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    std::int32_t code = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    // Empty text, text that does not start with a number and a value too large for 32 bits all
    // give an empty name. Characters after the digits are not checked: "12x" is read as 12.
    if (error != std::errc() || end == text.data()) return {};
    for (const Name& n : kNames) {
        if (n.code == code) return ui::uiText(n.text, language);
    }
    return {};
}

}  // namespace zlv::shell
