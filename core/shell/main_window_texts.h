#pragma once
// Every line the main window's status panel shows, as UTF-16 in the
// operator's language (the uiLanguage setting; "ro", "en", else Russian).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/main_window_status.h"
#include "core/shell/shell_effects.h"
#include "ui/text_catalog.h"

namespace zlv::shell {

// The catalog text ("—") for a folder or file name that is not set.
inline constexpr ui::UiTextId kTextNotSet = 109;
// The register's short label before its number ("ECR", "ECC", "ККМ").
inline constexpr ui::UiTextId kTextDeviceShortLabel = 725;

// "just now", "N minutes ago", "N hours ago" in the language; a day or more
// gives the fallback time text, or "just now" when there is none.
std::u16string relativeTimeText(std::int64_t secondsAgo, std::string_view language,
                                std::string_view fallbackTimeTextUtf8);
std::u16string russianMinutesAgo(std::int64_t n);
std::u16string russianHoursAgo(std::int64_t n);

// The blocker texts by start-blocker code.
ui::UiTextId startBlockerTextId(std::string_view code);
// The text of the code with every "{path}" filled from `pathUtf8`; a folder
// that is not writable but has a path is reported as unavailable with it.
std::u16string startBlockerText(std::string_view code, std::string_view language, std::string_view pathUtf8);
// The blocker card's text. Folder problems name their folder (the block
// reason detail); an unsaved job names the job store's recovery location
// when the detail does not. While a cleared Z report awaits confirmation a
// "z_report_required" block reads as "state unknown".
std::u16string blockReasonText(std::string_view code, std::string_view language, std::string_view detailUtf8,
                               PostZOfferPhase postZOfferPhase, std::string_view recoveryLocationUtf8);
ui::UiTextId advisoryReasonTextId(std::string_view code);
// The advisory codes in order, without "z_report_required" when that is
// already the block reason.
std::vector<std::string> visibleAdvisories(std::string_view blockReasonCode,
                                           const std::vector<std::string>& advisories);

// Which notice action the main window offers: "Print Z report" or "Check open receipt".
NoticeAction secondaryActionKind(bool armed, bool busy, bool openReceiptAction,
                                 const std::vector<std::string>& advisories, bool zReportAction, bool awaitingZClear);

std::u16string appendChevron(std::u16string text);
// The window's name of a DATECS command given as decimal text (as a job
// record holds it) in the language; empty for a command without one.
std::u16string datecsCommandNameText(std::string_view codeText, std::string_view language);
std::u16string staleClaimsPillText(std::int32_t count, std::string_view language);
std::u16string unfinishedJobsPillText(bool recoveryAttention, std::int32_t staleCount, std::string_view language);
std::u16string unresolvedJobsPillText(std::int32_t count, std::string_view language);

// The text of the device record's connection status name.
std::u16string connectionStatusText(const DeviceSummary& device, std::string_view language);
// The last component of a folder path, or "—".
std::u16string folderDisplayName(std::string_view pathUtf8, std::string_view language);

enum class ActivityMode : std::int32_t { Processing = 0, LastJob = 1, Waiting = 2, Stopped = 3 };
std::u16string activityLineText(std::int32_t mode, std::u16string_view lastJobLine,
                                std::string_view currentFileNameUtf8, std::string_view inputFolderUtf8,
                                std::string_view language);
std::u16string lastJobLine(const LastJobRecord& record, std::string_view language, std::int64_t nowSeconds);

// The first non-empty candidate that fits `maxWidth` (any when maxWidth <= 0),
// else the last non-empty one.
std::u16string firstFittingText(const std::vector<std::u16string>& candidates, float maxWidth,
                                const TextMeasurer& measurer, float fontSizeDip, bool bold);

struct DeviceLabelLines {
    std::u16string line1;  // maker, model and number
    std::u16string line2;  // endpoint and connection
};
// The font the two device lines are measured in: the one they are drawn in.
inline constexpr float kDeviceLineFontSize = 13.0f;
DeviceLabelLines deviceLabelLines(const DeviceSummary& device, std::string_view language, float line1Width,
                                  float line2Width, std::u16string_view connectionText, const TextMeasurer& measurer);

}  // namespace zlv::shell
