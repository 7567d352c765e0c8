#pragma once
// The main window's geometry in device-independent units (1/96 inch),
// computed from the client width and which cards and rows exist.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/shell_effects.h"
#include "ui/geometry.h"
#include "ui/text_measurer.h"
#include "ui/text_catalog.h"

namespace zlv::shell {

using RectF = ui::RectF;

enum class MainWindowHit : std::int32_t {
    None = 0,
    StartButton = 1,
    MinimizeButton = 2,
    DeviceArea = 3,
    InputFolderLink = 4,
    OutputFolderLink = 5,
    TestConnectionButton = 6,
    LogButton = 7,
    SettingsButton = 8,
    JobsPill = 9,
};

// Which cards and rows the panel has.
struct MainWindowLayoutInput {
    bool blockerCard = false;
    std::int32_t blockerLines = 0;
    std::int32_t advisoryCount = 0;
    bool jobsPill = false;
    bool activityRow = true;
    // The texts as drawn, where known: with a measurer the cards, the
    // activity row and the counter tiles grow to hold them wrapped. Without
    // them a card has its line counts above and the row one line.
    std::u16string blockerText;
    std::vector<std::u16string> advisoryTexts;
    std::u16string activityText;
};

struct MainWindowLayout {
    RectF statusDot;
    RectF statusTitle;
    RectF deviceLine1;
    RectF deviceLine2;
    RectF deviceArea;
    RectF startButton;
    RectF captionBar;
    RectF minimizeButton;
    RectF blockerCard;  // empty without a blocker
    RectF blockerText;
    RectF advisoryCard;  // empty without advisories
    std::vector<RectF> advisoryRows;
    std::array<RectF, 4> counterTiles{};
    float counterNumberHeight = 26;  // the number's part of a tile; the label takes the rest
    RectF activityRow;
    RectF jobsPill;
    RectF inputFolderLink;
    RectF outputFolderLink;
    RectF testConnectionButton;
    RectF logButton;
    RectF settingsButton;
    float contentHeight = 0;  // the client height the window needs

    // The element under a client point; where rectangles share an edge the
    // one tried first wins (minimise, start, settings, device, input, output,
    // test connection, log, jobs pill).
    MainWindowHit hitTest(float x, float y) const;
};

// The semibold 13 DIP text of the folder buttons, plus 8; with no measurer
// the estimate is 7.5 per UTF-16 unit.
float linkButtonWidth(ui::UiTextId textId, std::string_view language, const TextMeasurer* measurer);

// A counter tile's label: centred, wrapped from the top of its part.
inline constexpr ui::TextStyle kCounterLabelStyle{ui::TextAlign::Centre, ui::ParagraphAlign::Near, true};

// The width a card's text is wrapped in (the card is inset 16, its text 10 more).
inline constexpr float kMainWindowCardTextInset = 26.0f;

// An empty language sizes every button (and the counter tiles' labels) for
// the widest of the three languages.
MainWindowLayout computeMainWindowLayout(float width, const MainWindowLayoutInput& input, std::string_view language,
                                         const TextMeasurer* measurer);

}  // namespace zlv::shell
