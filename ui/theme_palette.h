#pragma once
// The 25 colours of every custom-drawn window, by role, light and dark.
// The slot order is part of the type: paint code may address a colour by
// its index (ThemePalette::at).

#include <array>
#include <cstddef>

#include "ui/color.h"

namespace zlv::ui {

struct ThemePalette {
    Color windowBackground;      // 0
    Color navigationBackground;  // 1
    Color panelBackground;       // 2 (also the main window's overlay cards)
    Color border;                // 3
    Color subtleFill;            // 4
    Color textPrimary;           // 5
    Color textSecondary;         // 6
    Color textMuted;             // 7 (also the idle status dot)
    Color accent;                // 8
    Color accentHover;           // 9
    Color accentPressed;         // 10
    Color success;               // 11
    Color warning;               // 12
    Color error;                 // 13
    Color warningBackground;     // 14
    Color errorBackground;       // 15
    Color navigationSelected;    // 16
    Color controlBackground;     // 17
    Color controlHover;          // 18
    Color controlPressed;        // 19
    Color textOnAccent;          // 20
    Color brandLight;            // 21
    Color brand;                 // 22
    Color focusRing;             // 23
    Color textOnBrand;           // 24

    static constexpr std::size_t kSize = 25;
    // The colour in a slot; a slot past the end gives windowBackground.
    const Color& at(std::size_t slot) const;
    Color& at(std::size_t slot) { return const_cast<Color&>(static_cast<const ThemePalette&>(*this).at(slot)); }
    bool operator==(const ThemePalette&) const = default;
};

ThemePalette makeLightPalette();
ThemePalette makeDarkPalette();
// A copy of the light palette when `light`, else of the dark one.
ThemePalette selectThemePalette(bool light);

}  // namespace zlv::ui
