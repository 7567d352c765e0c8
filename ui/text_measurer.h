#pragma once
// Text formats and text measurement, shared by every custom-drawn window.
//
// Layout code measures through TextMeasurer so that it computes the same
// geometry in tests (EstimatingTextMeasurer, deterministic) and on screen
// (the Direct2D renderer, through DirectWrite layouts).

#include <cstdint>
#include <string_view>

#include "ui/word_breaks.h"

namespace zlv::ui {

enum class FontFamily : std::int32_t {
    Ui = 0,         // "Segoe UI Variable", else "Segoe UI"
    Monospace = 1,  // "Consolas" (receipt previews)
};

inline constexpr std::int32_t kFontWeightNormal = 400;
inline constexpr std::int32_t kFontWeightSemibold = 600;
inline constexpr std::int32_t kFontWeightBold = 700;

// One text format: a renderer keeps one native format per distinct value.
struct TextFormat {
    float sizeDip = 13.0f;
    std::int32_t weight = kFontWeightNormal;
    bool italic = false;
    bool underline = false;
    bool tabularFigures = false;  // OpenType "tnum": digits of equal width
    FontFamily family = FontFamily::Ui;
    bool operator==(const TextFormat&) const = default;
    bool bold() const { return weight >= kFontWeightSemibold; }
};

// The three formats every window's renderer owns, and the larger headings
// of the main window (the counters use tabular figures).
inline constexpr TextFormat kBodyFormat{13.0f, kFontWeightNormal};
inline constexpr TextFormat kBodySemiboldFormat{13.0f, kFontWeightSemibold};
inline constexpr TextFormat kHeadingFormat{15.0f, kFontWeightSemibold};
inline constexpr TextFormat kHeading20TabularFormat{20.0f, kFontWeightSemibold, false, false, true};
inline constexpr TextFormat kHeading22Format{22.0f, kFontWeightSemibold};

enum class TextAlign : std::int32_t { Leading = 0, Trailing = 1, Centre = 2 };
enum class ParagraphAlign : std::int32_t { Near = 0, Far = 1, Centre = 2 };
enum class TextTrimming : std::int32_t { None = 0, CharacterEllipsis = 1 };

// How a text sits in its rectangle. Text is always clipped to it.
struct TextStyle {
    TextAlign align = TextAlign::Leading;
    ParagraphAlign paragraph = ParagraphAlign::Near;
    bool wrap = false;  // at word boundaries
    TextTrimming trimming = TextTrimming::None;
    // Uniform line spacing (0: the font's own) with its baseline, and an
    // incremental tab stop (0: the default); compact message boxes use them.
    float lineSpacing = 0;
    float baseline = 0;
    float incrementalTabStop = 0;
    bool operator==(const TextStyle&) const = default;
};

// Common styles.
inline constexpr TextStyle kLeadingCentred{TextAlign::Leading, ParagraphAlign::Centre, false};
inline constexpr TextStyle kCentred{TextAlign::Centre, ParagraphAlign::Centre, false};
inline constexpr TextStyle kTrailingCentred{TextAlign::Trailing, ParagraphAlign::Centre, false};
inline constexpr TextStyle kLeadingTopWrapped{TextAlign::Leading, ParagraphAlign::Near, true};
inline constexpr TextStyle kLeadingCentredWrapped{TextAlign::Leading, ParagraphAlign::Centre, true};
inline constexpr TextStyle kLeadingCentredTrimmed{TextAlign::Leading, ParagraphAlign::Centre, false,
                                                  TextTrimming::CharacterEllipsis};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The width of one unwrapped line, trailing blanks included, at a font
    // size in DIPs (bold: semibold or heavier).
    virtual float textWidth(std::u16string_view text, float fontSizeDip, bool bold) const = 0;
    // The height of `text` wrapped at word boundaries to `maxWidth`: 0 for an
    // empty text or a width of 0 or less; a maxHeight of 0 or less means
    // 4096. The default estimates from textWidth, word by word, with lines
    // of 1.33 em (or the style's uniform line spacing).
    virtual float wrappedTextHeight(std::u16string_view text, const TextFormat& format, float maxWidth, float maxHeight,
                                    const TextStyle& style = kLeadingTopWrapped) const;

    float formatTextWidth(std::u16string_view text, const TextFormat& format) const {
        return textWidth(text, format.sizeDip, format.bold());
    }
    // The text as a layout wrapped to `maxWidth` takes it: each word wider
    // than the line with a break after every character (ui/word_breaks.h),
    // measured with these fonts.
    BrokenWords withWordBreaks(std::u16string_view text, const TextFormat& format, float maxWidth) const;
};

// The fallback estimate when no renderer measures: 0.56 em for ordinary
// characters, 0.62 em in bold, 0.3 em for a blank.
class EstimatingTextMeasurer : public TextMeasurer {
public:
    float textWidth(std::u16string_view text, float fontSizeDip, bool bold) const override;
};

}  // namespace zlv::ui
