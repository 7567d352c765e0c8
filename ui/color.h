#pragma once
// Colours as four floats in 0..1, the form Direct2D takes.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zlv::ui {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    // A colour from 0..255 bytes, opaque.
    static constexpr Color rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        return {static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f, static_cast<float>(blue) / 255.0f,
                1.0f};
    }
    constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    // The nearest byte of each component (for comparing with screen pixels).
    constexpr std::uint8_t redByte() const { return toByte(r); }
    constexpr std::uint8_t greenByte() const { return toByte(g); }
    constexpr std::uint8_t blueByte() const { return toByte(b); }
    constexpr bool sameRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
        return redByte() == red && greenByte() == green && blueByte() == blue;
    }
    bool operator==(const Color&) const = default;

private:
    static constexpr std::uint8_t toByte(float v) {
        const float c = v < 0 ? 0 : (v > 1 ? 1 : v);
        return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
    }
};

// The contrast of two opaque colours, 1 to 21 (WCAG 2 relative luminance).
inline float contrastRatio(const Color& a, const Color& b) {
    auto luminance = [](const Color& c) {
        auto channel = [](float v) {
            v = std::clamp(v, 0.0f, 1.0f);
            return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * channel(c.r) + 0.7152f * channel(c.g) + 0.0722f * channel(c.b);
    };
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// The contrast every text keeps against what it is drawn on.
inline constexpr float kMinimumTextContrast = 4.5f;

// `preferred` where it reaches the minimum contrast on `background`, else
// `fallback`.
inline Color readableTextColour(const Color& preferred, const Color& background, const Color& fallback) {
    return contrastRatio(preferred, background) >= kMinimumTextContrast ? preferred : fallback;
}

}  // namespace zlv::ui
