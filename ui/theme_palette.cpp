/*
 * Holds the light and dark colour sets and gives access to them by slot number. Both sets are
 * filled by position, and the slot table lists the same fields in the same order, so the struct's
 * declaration order ties all three together. A colour added, removed or moved has to change in
 * each of them.
 */
#include "ui/theme_palette.h"

namespace zlv::ui {

ThemePalette makeLightPalette() {
    // The values carry no names and share one type, so two swapped entries still compile. Four
    // stand on each row: the third row starts at slot 8, accent.
    return {
        Color::rgb(245, 246, 248), Color::rgb(255, 255, 255), Color::rgb(255, 255, 255), Color::rgb(227, 229, 234),
        Color::rgb(237, 238, 242), Color::rgb(20, 23, 28),    Color::rgb(91, 100, 112),  Color::rgb(96, 103, 114),
        Color::rgb(36, 71, 165),   Color::rgb(43, 84, 190),   Color::rgb(29, 59, 140),   Color::rgb(14, 138, 71),
        Color::rgb(161, 98, 7),    Color::rgb(179, 38, 30),   Color::rgb(253, 243, 224), Color::rgb(252, 237, 235),
        Color::rgb(252, 228, 204), Color::rgb(255, 255, 255), Color::rgb(247, 248, 250), Color::rgb(238, 240, 244),
        Color::rgb(255, 255, 255), Color::rgb(244, 122, 36),  Color::rgb(254, 114, 0),   Color::rgb(166, 74, 0),
        Color::rgb(20, 23, 28),
    };
}

ThemePalette makeDarkPalette() {
    // Here the accent is a light blue, so textOnAccent in slot 20 is near-black where the light
    // set has white. The focus ring equals the brand colour in this set only.
    return {
        Color::rgb(32, 32, 36),    Color::rgb(43, 43, 49),    Color::rgb(52, 52, 59),    Color::rgb(58, 58, 66),
        Color::rgb(52, 52, 59),    Color::rgb(240, 241, 244), Color::rgb(169, 175, 185), Color::rgb(156, 162, 172),
        Color::rgb(126, 160, 242), Color::rgb(143, 173, 245), Color::rgb(108, 147, 238), Color::rgb(70, 201, 127),
        Color::rgb(224, 177, 104), Color::rgb(255, 158, 150), Color::rgb(58, 49, 31),    Color::rgb(58, 36, 34),
        Color::rgb(63, 36, 22),    Color::rgb(43, 43, 49),    Color::rgb(50, 50, 57),    Color::rgb(38, 38, 44),
        Color::rgb(20, 23, 28),    Color::rgb(244, 122, 36),  Color::rgb(254, 114, 0),   Color::rgb(254, 114, 0),
        Color::rgb(20, 23, 28),
    };
}

const Color& ThemePalette::at(std::size_t slot) const {
    // Member pointers let a number select a field without assuming how the fields lie in memory.
    // An entry short of kSize would be a null member pointer, which must not be applied.
    static constexpr Color ThemePalette::*kSlots[kSize] = {
        &ThemePalette::windowBackground,
        &ThemePalette::navigationBackground,
        &ThemePalette::panelBackground,
        &ThemePalette::border,
        &ThemePalette::subtleFill,
        &ThemePalette::textPrimary,
        &ThemePalette::textSecondary,
        &ThemePalette::textMuted,
        &ThemePalette::accent,
        &ThemePalette::accentHover,
        &ThemePalette::accentPressed,
        &ThemePalette::success,
        &ThemePalette::warning,
        &ThemePalette::error,
        &ThemePalette::warningBackground,
        &ThemePalette::errorBackground,
        &ThemePalette::navigationSelected,
        &ThemePalette::controlBackground,
        &ThemePalette::controlHover,
        &ThemePalette::controlPressed,
        &ThemePalette::textOnAccent,
        &ThemePalette::brandLight,
        &ThemePalette::brand,
        &ThemePalette::focusRing,
        &ThemePalette::textOnBrand,
    };
    // Slot 25 falls back to slot 0. The reference points into this palette and lives as long as it
    // does; through the non-const overload, a write to slot 25 changes windowBackground.
    return this->*kSlots[slot < kSize ? slot : 0];
}

ThemePalette selectThemePalette(bool light) { return light ? makeLightPalette() : makeDarkPalette(); }

}  // namespace zlv::ui
