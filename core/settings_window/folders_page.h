#pragma once
// Page 1, Folders: where jobs are read, results written, failed jobs moved
// and logs kept, with the input mask, the result extension, the date-and-time
// option of result names, the two input-file actions and the log level.
// The layout record is rebuilt whole on every layout pass from the window
// state; nothing in it survives a pass.

#include <array>
#include <string>

#include "core/settings_window/control_layout.h"
#include "core/settings_controls/text_input.h"

namespace zlv::settingswin {

class SettingsTextMeasurer;

struct FoldersPageLayout {
    ControlLayout inputFolderBrowse;     // 8
    ControlLayout outputFolderBrowse;    // 9
    ControlLayout errorFolderBrowse;     // 10
    ControlLayout logFolderBrowse;       // 11
    ControlLayout successActionList;     // 12
    ControlLayout failureActionList;     // 13
    ControlLayout logLevelList;          // 14
    ControlLayout appendDateTimeBox;     // 15
    ControlLayout inputFolderField;      // 16
    ControlLayout outputFolderField;     // 17
    ControlLayout errorFolderField;      // 18
    ControlLayout logFolderField;        // 19
    ControlLayout inputMaskField;        // 20
    ControlLayout outputExtensionField;  // 21
    RectF jobsHeadingRect, resultsHeadingRect, errorsHeadingRect, logsHeadingRect;
    RectF exampleRect;
    RectF maskHintRect, extensionHintRect;
    RectF errorFolderCaptionRect;
    RectF viewportRect;
    RectF scrollTrackRect, scrollThumbRect;
    float labelLeft = 0, labelWidth = 0, fieldLeft = 0, rowRight = 0, fieldWidth = 0, shortFieldWidth = 0,
          headerHeight = 0;
    float contentHeight = 0;  // the scrolled content
    float totalHeight = 0;    // contentHeight + header + 12: the page's height for scrolling
    float maxScroll = 0;
    bool scrollBarVisible = false;
    std::u16string exampleText;
    std::u16string titleText, subtitleText;
    std::u16string jobsHeading, resultsHeading, errorsHeading, logsHeading;
    std::u16string inputFolderLabel, inputMaskLabel, outputFolderLabel, outputExtensionLabel, appendDateTimeLabel,
        exampleLabel, errorFolderLabel, successActionLabel, failureActionLabel, logFolderLabel, logLevelLabel;
    std::u16string inputMaskHint, outputExtensionHint;

    bool operator==(const FoldersPageLayout&) const = default;

    // The fourteen controls in layout order (8 to 21), for hit tests and
    // interaction flags.
    std::array<ControlLayout*, 14> controls();
    std::array<const ControlLayout*, 14> controls() const;
};

// What the layout pass reads from the window state and the catalog.
struct FoldersPageInputs {
    std::u16string title, subtitle;
    std::u16string jobsHeading, resultsHeading, errorsHeading, logsHeading;
    TextInputState inputFolder, outputFolder, errorFolder, logFolder, inputMask, outputExtension;
    std::u16string successActionText, failureActionText, logLevelText;
    std::u16string exampleText;
    bool appendDateTime = false;
    std::u16string browseLabel;
    std::u16string inputFolderLabel, inputMaskLabel, outputFolderLabel, outputExtensionLabel, appendDateTimeLabel,
        exampleLabel, errorFolderLabel, successActionLabel, failureActionLabel, logFolderLabel, logLevelLabel;
    std::u16string inputMaskHint, outputExtensionHint;
    float scroll = 0;
};

FoldersPageLayout layoutFoldersPage(const RectF& content, const FoldersPageInputs& in,
                                    const SettingsTextMeasurer& measurer);

// The control of the Folders page under a point (the open list's boxes
// first), without regard to enabled; 0 for none.
std::int32_t hitTestFoldersPage(const FoldersPageLayout& layout, std::int32_t openDropDown, float x, float y);

}  // namespace zlv::settingswin
