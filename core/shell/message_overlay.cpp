/*
 * Works out where the parts of a message box card go and turns keys, clicks and wheel movements
 * into changes of one shared MessageOverlayState. beginMessageOverlay fills that state; a paint of
 * the active box then runs layoutMessageOverlay and stores the button rectangles and the scroll
 * limit in it. overlayClick and overlayWheel work from those stored values, so they follow the
 * last paint. A choice, by key or click, goes into result and turns active off.
 */
#include "core/shell/message_overlay.h"

#include <algorithm>

namespace zlv::shell {

ui::MessageBoxSpec MessageOverlayState::buttonSpec() const {
    ui::MessageBoxSpec spec;
    spec.buttons = buttons;
    return spec;
}

MessageOverlayLayout layoutMessageOverlay(float W, float H, float T, bool showTitle, bool brandHeader, std::int32_t n,
                                          bool compact, bool oneButtonPerRow) {
    const float P = compact ? 12.0f : 16.0f;
    const float th = compact ? 20.0f : 24.0f;
    const float hh = brandHeader ? 44.0f : 0.0f;
    const float tb = showTitle ? th + 8 : 0.0f;
    float bh = 0;
    float g = 0;
    if (n >= 1) {
        const std::int32_t rows = oneButtonPerRow ? n : (n + 1) / 2;
        // Rows are 28 high with 8 between them: three buttons make 2 rows and 64 when paired, 3
        // rows and 100 when each has its own. Without buttons, this height and the gap above it
        // stay 0.
        bh = 28.0f * static_cast<float>(rows) + 8.0f * static_cast<float>(rows - 1);
        g = compact ? 8.0f : 16.0f;
    }
    const float t = std::max(T, 0.0f);
    const float tm = std::max(t, 24.0f);
    const float cw = std::min(440.0f, std::max(W - 32, 0.0f));
    // c is the height of everything but the body. With a title, two buttons, no brand header and
    // no compact mode it is 16 + 32 + 16 + 28 + 16 = 108. A text of 100 then makes a card of 208
    // in a tall window; H = 200 caps the card at 168, which leaves b = 60 and maxScroll = 40.
    const float c = hh + P + tb + g + bh + P;
    const float ch = std::min(std::max(H - 32, 0.0f), tm + c);
    const float b = std::max(ch - c, 0.0f);

    MessageOverlayLayout l;
    l.bodyHeight = b;
    l.maxScroll = std::max(tm - b, 0.0f);
    l.cardRect.left = (W - cw) / 2;
    l.cardRect.top = (H - ch) / 2;
    l.cardRect.right = l.cardRect.left + cw;
    l.cardRect.bottom = l.cardRect.top + ch;
    const float x0 = l.cardRect.left + P;
    const float x1 = l.cardRect.right - P;
    float y = l.cardRect.top + hh + P;
    if (showTitle) {
        l.titleRect = {x0, y, x1, y + th};
        y += th + 8;
    }
    l.bodyRect = {x0, y, x1, y + b};
    const float bt = l.bodyRect.bottom + g;
    if (oneButtonPerRow) {
        for (std::int32_t i = 0; i < n; ++i) {
            const float by = bt + static_cast<float>(i) * 36;
            l.buttonRects.push_back({x0, by, x1, by + 28});
        }
    } else if (n == 1) {
        l.buttonRects = {{x1 - 96, bt, x1, bt + 28}};
    } else if (n == 2) {
        l.buttonRects = {{x1 - 200, bt, x1 - 104, bt + 28}, {x1 - 96, bt, x1, bt + 28}};
    } else if (n >= 3) {
        // Two equal columns share the text width: a 440 card with P = 16 gives w = 200. An odd
        // last button stays in the left column.
        const float w = (cw - 2 * P - 8) / 2;
        for (std::int32_t i = 0; i < n; ++i) {
            const float x = x0 + static_cast<float>(i % 2) * (w + 8);
            const float by = bt + static_cast<float>(i / 2) * 36;
            l.buttonRects.push_back({x, by, x + w, by + 28});
        }
    }
    return l;
}

bool prepareMessageBoxSpec(ui::MessageBoxSpec& spec) {
    if (spec.title.empty() && spec.text.empty()) return false;
    if (spec.buttons.empty()) spec.buttons.push_back({u"OK", ui::kMessageBoxOk, true, true});
    return true;
}

bool beginMessageOverlay(MessageOverlayState& state, ui::MessageBoxSpec&& spec) {
    if (state.active) return false;
    state.title = spec.title;
    state.text = spec.text;
    state.buttons = std::move(spec.buttons);
    state.brandHeader = spec.brandHeader;
    state.compact = spec.compact;
    // Built from the state, because the buttons have already been moved out of spec.
    const ui::MessageBoxSpec derived = state.buttonSpec();
    state.focusIndex = std::max(0, derived.defaultButtonIndex());
    // Preset to the cancel id, so a box that ends without a choice already holds its dismiss
    // result.
    state.result = derived.cancelButtonId();
    state.scrollOffset = 0;
    // A limit of 0 makes overlayWheel ignore movements until a paint stores the real one.
    state.maxScroll = 0;
    state.active = true;
    return true;
}

std::u16string overlayClipboardText(const std::u16string& title, const std::u16string& text) {
    if (title.empty()) return text;
    if (text.empty() || text == title) return title;
    return title + u"\r\n\r\n" + text;
}

OverlayKeyOutcome overlayKeyDown(MessageOverlayState& state, OverlayKey key, bool shift, bool ctrl) {
    OverlayKeyOutcome out;
    const std::int32_t n = static_cast<std::int32_t>(state.buttons.size());
    const ui::MessageBoxSpec derived = state.buttonSpec();
    auto choose = [&](std::int32_t id) {
        state.result = id;
        state.active = false;
        out.invalidate = true;
    };
    switch (key) {
        case OverlayKey::Tab: {
            if (n == 0) {
                state.focusIndex = -1;
            } else {
                std::int32_t start = state.focusIndex;
                if (start < 0 || start >= n) start = std::max(0, derived.defaultButtonIndex());
                // Adding n first keeps the remainder from going negative: with n = 3, Shift+Tab on
                // button 0 gives (0 + 3 - 1) % 3 = 2.
                state.focusIndex = shift ? (start + n - 1) % n : (start + 1) % n;
            }
            out.invalidate = true;
            break;
        }
        case OverlayKey::C:
            if (ctrl) out.clipboardText = overlayClipboardText(state.title, state.text);
            break;
        case OverlayKey::Space:
            if (state.focusIndex >= 0 && state.focusIndex < n) {
                // Space takes the focused button's id as it is, even 0, unlike Escape and Enter
                // below.
                choose(state.buttons[static_cast<std::size_t>(state.focusIndex)].resultId);
            }
            break;
        case OverlayKey::Escape:
            if (const std::int32_t id = derived.cancelButtonId(); id != 0) choose(id);
            break;
        case OverlayKey::Enter:
            if (const std::int32_t id = derived.defaultButtonId(); id != 0) choose(id);
            break;
        case OverlayKey::Other: break;
    }
    return out;
}

bool overlayClick(MessageOverlayState& state, float x, float y) {
    // The rectangles come from the last paint and may not match the buttons in number, so just the
    // pairs present in both are tested.
    const std::size_t count = std::min(state.buttons.size(), state.buttonRects.size());
    for (std::size_t i = 0; i < count; ++i) {
        const RectF& r = state.buttonRects[i];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            state.result = state.buttons[i].resultId;
            state.active = false;
            return true;
        }
    }
    return false;
}

bool overlayWheel(MessageOverlayState& state, std::int32_t wheelDelta) {
    if (state.maxScroll <= 0) return false;
    // A positive delta moves the view towards the start of the text: 120 takes 32 off the offset,
    // -60 adds 16.
    const float next = state.scrollOffset - static_cast<float>(wheelDelta) / 120.0f * 32.0f;
    state.scrollOffset = std::clamp(next, 0.0f, state.maxScroll);
    return true;
}

}  // namespace zlv::shell
