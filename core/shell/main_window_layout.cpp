/*
 * Turns the client width, the card flags and the known texts into the main window's rectangles,
 * and finds which element lies under a point. The header has fixed positions; below it a running y
 * passes from the cards to the counter tiles, the activity row, the jobs pill and the buttons, so
 * a block that grows pushes down what follows. An absent block takes no height and leaves its
 * rectangle at the default. The final y gives the content height the window needs.
 */
#include "core/shell/main_window_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zlv::shell {
namespace {

constexpr float kButtonFontSize = 13.0f;
constexpr ui::UiTextId kTextInputFolder = 284;
constexpr ui::UiTextId kTextOutputFolder = 285;
constexpr ui::UiTextId kTextTestConnection = 39;
constexpr ui::UiTextId kCounterLabelIds[4] = {279, 280, 282, 286};

// Empty text gives 0 before the measurer is asked, so its button shrinks to its padding. Without a
// measurer ten UTF-16 units count as 75.
float measure(std::u16string_view text, const TextMeasurer* measurer) {
    if (text.empty()) return 0.0f;
    if (measurer == nullptr) return static_cast<float>(text.size()) * 7.5f;
    return measurer->textWidth(text, kButtonFontSize, true);
}

float testButtonWidth(std::string_view language, const TextMeasurer* measurer) {
    return std::max(28.0f, measure(ui::uiText(kTextTestConnection, language), measurer) + 24.0f);
}

// Sizing for the widest language lets the layout stay put when the language changes; a given
// language is measured alone.
template <typename F>
float widestOfLanguages(std::string_view language, F width) {
    if (!language.empty()) return width(language);
    return std::max({width("en"), width("ro"), width("ru")});
}

}  // namespace

float linkButtonWidth(ui::UiTextId textId, std::string_view language, const TextMeasurer* measurer) {
    return measure(ui::uiText(textId, language), measurer) + 8.0f;
}

MainWindowLayout computeMainWindowLayout(float W, const MainWindowLayoutInput& input, std::string_view language,
                                         const TextMeasurer* measurer) {
    MainWindowLayout l;
    l.captionBar = {0, 0, W, 32};
    // The button is 46 wide, so a narrower window leaves it out rather than starting it left of
    // the window.
    if (W > 0 && W >= 46) l.minimizeButton = {W - 46, 0, W, 32};
    l.startButton = {W - 136, 64, W - 16, 96};
    l.statusDot = {16, 57, 26, 67};
    l.statusTitle = {34, 48, W - 144, 76};
    l.deviceLine1 = {16, 76, W - 144, 94};
    l.deviceLine2 = {16, 94, W - 144, 112};
    l.deviceArea = {16, 76, W - 144, 112};

    // A card's text takes its lines of 18, or as many as it needs wrapped.
    const float textWidth = W - 2 * kMainWindowCardTextInset;
    auto rows = [&](std::u16string_view text, float lines, float width) {
        float h = lines * 18;
        if (measurer != nullptr && !text.empty() && width > 0) {
            // Rounded up so that a fraction cannot cut the last line: two lines give 36, and a
            // measured 40.3 raises that to 41.
            h = std::max(h, std::ceil(measurer->wrappedTextHeight(text, ui::kBodyFormat, width, 4096.0f)));
        }
        return h;
    };
    float y = 124;
    if (input.blockerCard) {
        // A line count of zero or less still gets one line. From y = 124 one line gives a card
        // from 124 to 154, and the next block starts 6 lower, at 160.
        const float h = rows(input.blockerText, static_cast<float>(std::max(1, input.blockerLines)), textWidth);
        l.blockerCard = {16, y, W - 16, y + h + 12};
        l.blockerText = {kMainWindowCardTextInset, y + 6, W - kMainWindowCardTextInset, y + 6 + h};
        y += h + 18;
    }
    if (input.advisoryCount > 0) {
        const float top = y;
        y += 6;
        for (std::int32_t i = 0; i < input.advisoryCount; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            // Rows follow advisoryCount, so one without a text keeps its single line. The
            // conditional makes a temporary string, which lives until rows returns.
            const float h = rows(k < input.advisoryTexts.size() ? input.advisoryTexts[k] : u"", 1, textWidth);
            l.advisoryRows.push_back({kMainWindowCardTextInset, y, W - kMainWindowCardTextInset, y + h});
            y += h;
        }
        l.advisoryCard = {16, top, W - 16, y + 6};
        y += 12;
    }
    const float y1 = y;
    const float tileWidth = (W - 32) * 0.25f;
    // A label wider than its tile wraps, and every tile grows alike.
    float labelHeight = 16;
    if (measurer != nullptr && tileWidth > 0) {
        for (const ui::UiTextId id : kCounterLabelIds) {
            const float h = widestOfLanguages(language, [&](std::string_view lang) {
                const std::u16string label = ui::uiText(id, lang);
                // The label has 4 free at each side of its tile, the same inset the painter uses;
                // both must change together.
                if (measurer->textWidth(label, ui::kBodyFormat.sizeDip, false) <= tileWidth - 8) return 16.0f;
                return std::ceil(
                    measurer->wrappedTextHeight(label, ui::kBodyFormat, tileWidth - 8, 4096.0f, kCounterLabelStyle));
            });
            labelHeight = std::max(labelHeight, h);
        }
    }
    for (int i = 0; i < 4; ++i) {
        l.counterTiles[static_cast<std::size_t>(i)] = {16 + static_cast<float>(i) * tileWidth, y1,
                                                       16 + static_cast<float>(i + 1) * tileWidth,
                                                       y1 + l.counterNumberHeight + labelHeight};
    }

    y = l.counterTiles[0].bottom + 12;
    if (input.activityRow) {
        const float h = std::max(20.0f, rows(input.activityText, 1, W - 32) + 2);
        l.activityRow = {16, y, W - 16, y + h};
        y += h;
    }
    // The tiles already left 12 below them, so with neither row nor pill nothing is added. The row
    // alone adds 12; with both, 2 separates them and the pill leaves 8 beneath its 18.
    if (input.jobsPill) {
        if (input.activityRow) y += 2;
        l.jobsPill = {16, y, W - 16, y + 18};
        y += 26;
    } else if (input.activityRow) {
        y += 12;
    }

    const float inW = widestOfLanguages(
        language, [&](std::string_view lang) { return linkButtonWidth(kTextInputFolder, lang, measurer); });
    const float outW = widestOfLanguages(
        language, [&](std::string_view lang) { return linkButtonWidth(kTextOutputFolder, lang, measurer); });
    const float testW =
        widestOfLanguages(language, [&](std::string_view lang) { return testButtonWidth(lang, measurer); });

    l.inputFolderLink = {16, y, 16 + inW, y + 28};
    l.outputFolderLink = {inW + 24, y, inW + 24 + outW, y + 28};
    l.settingsButton = {l.outputFolderLink.right + 8, y, l.outputFolderLink.right + 36, y + 28};
    // In one row the log button ends 104 past the three texts; the row
    // keeps the window's margin of 16 on the right too.
    if (W + 0.5f >= inW + outW + testW + 120) {
        l.testConnectionButton = {l.settingsButton.left + 36, y, l.settingsButton.left + 36 + testW, y + 28};
        l.logButton = {l.testConnectionButton.right + 8, y, l.testConnectionButton.right + 36, y + 28};
        l.contentHeight = y + 44;
    } else {
        const float y2 = y + 36;
        l.testConnectionButton = {16, y2, 16 + testW, y2 + 28};
        l.logButton = {testW + 24, y2, testW + 52, y2 + 28};
        l.contentHeight = y2 + 44;
    }
    return l;
}

// The caption bar and the cards are not in the list, so a point on them gives None unless a listed
// element lies there too.
MainWindowHit MainWindowLayout::hitTest(float x, float y) const {
    const std::pair<const RectF*, MainWindowHit> order[] = {
        {&minimizeButton, MainWindowHit::MinimizeButton},
        {&startButton, MainWindowHit::StartButton},
        {&settingsButton, MainWindowHit::SettingsButton},
        {&deviceArea, MainWindowHit::DeviceArea},
        {&inputFolderLink, MainWindowHit::InputFolderLink},
        {&outputFolderLink, MainWindowHit::OutputFolderLink},
        {&testConnectionButton, MainWindowHit::TestConnectionButton},
        {&logButton, MainWindowHit::LogButton},
        {&jobsPill, MainWindowHit::JobsPill},
    };
    for (const auto& [rect, hit] : order) {
        if (rect->contains(x, y)) return hit;
    }
    return MainWindowHit::None;
}

}  // namespace zlv::shell
