/*
 * Decides which control ids are drop-down lists, where an open list lies, which row a point hits
 * and how a command changes the list's state. listRowGeometry makes the rectangle that
 * listIndexAtPoint later reads, so both must use the same 2-unit inset and the same count. A row
 * index found there can be passed to applyDropDownCommand with Choose. The functions keep nothing
 * between calls: the caller stores the returned state.
 */
#include "core/settings_controls/drop_down.h"

#include <algorithm>

namespace zlv::settingswin {

bool isFolderPageDropDown(std::int32_t id) { return id >= 12 && id <= 14; }

bool isConsoleDropDown(std::int32_t id) { return (id >= 50 && id <= 53) || id == 55 || id == 56; }

bool isDropDownListControl(std::int32_t id) {
    return isFolderPageDropDown(id) || isConsoleDropDown(id) || (id >= 57 && id <= 61) || id == 75 || id == 83 ||
           id == 85 || id == 86 || id == 105;
}

float rowHeightForControl(std::int32_t id) { return isConsoleDropDown(id) ? 28.0f : 32.0f; }

DropDownListGeometry listRowGeometry(const RectF& box, const RectF& anchor, std::int32_t count, float rowHeight) {
    DropDownListGeometry g;
    g.rowHeight = rowHeight <= 1.0f ? 32.0f : rowHeight;
    if (count <= 0) return g;
    // The extra 4 is 2 units of padding above and below the rows: 3 rows of 28 give 88.
    const float height = static_cast<float>(count) * g.rowHeight + 4.0f;
    g.rect = {box.left, box.bottom + 2.0f, box.right, box.bottom + 2.0f + height};
    // A list whose bottom just touches the anchor's bottom stays below the box.
    if (g.rect.bottom > anchor.bottom) {
        g.rect.bottom = box.top - 2.0f;
        g.rect.top = g.rect.bottom - height;
        g.flipped = true;
    }
    return g;
}

std::int32_t listIndexAtPoint(const DropDownListGeometry& geometry, std::int32_t count, float x, float y) {
    if (count <= 0 || !pointInRect(geometry.rect, x, y)) return -1;
    for (std::int32_t i = 0; i < count; ++i) {
        const float top = geometry.rect.top + 2.0f + static_cast<float>(i) * geometry.rowHeight;
        // Both edges count, so a point on the line between two rows gets the upper one. The
        // padding strips match no row.
        if (y >= top && y <= top + geometry.rowHeight) return i;
    }
    return -1;
}

DropDownListState applyDropDownCommand(DropDownListState s, DropDownCommand command, std::int32_t rowIndex) {
    // This flag describes one command; without the reset an old commit would be reported again.
    s.committed = false;
    s.count = std::max(s.count, 0);
    if (s.count > 0) {
        s.selected = std::clamp(s.selected, 0, s.count - 1);
        s.highlighted = std::clamp(s.highlighted, 0, s.count - 1);
    } else {
        s.selected = 0;
        s.highlighted = 0;
    }
    switch (command) {
        case DropDownCommand::Toggle:
            s.open = !s.open;
            // Highlighting may have moved before a cancel, so opening starts again from the
            // selected row.
            if (s.open) s.highlighted = s.selected;
            break;
        case DropDownCommand::Choose:
            if (rowIndex >= 0 && rowIndex < s.count) {
                s.selected = s.highlighted = rowIndex;
                s.committed = true;
            }
            // An index outside the list still closes it, but commits nothing.
            s.open = false;
            break;
        case DropDownCommand::Up:
            if (s.open && s.count > 0) s.highlighted = std::max(0, s.highlighted - 1);
            break;
        case DropDownCommand::Down:
            if (s.open && s.count > 0) s.highlighted = std::min(s.count - 1, s.highlighted + 1);
            break;
        case DropDownCommand::Accept:
            if (s.open) {
                s.selected = s.highlighted;
                s.committed = true;
                s.open = false;
            }
            break;
        case DropDownCommand::Open:
            if (!s.open) {
                s.open = true;
                s.highlighted = s.selected;
            }
            break;
        // Close and Cancel end here and leave the selection as it was.
        default: s.open = false; break;
    }
    return s;
}

float clampScrollOffset(float offset, float contentHeight, float visibleHeight) {
    if (offset < 0) return 0;
    // Content of 500 in a view of 300 scrolls to 200 at most; content that fits gives 0.
    const float largest = contentHeight > visibleHeight ? contentHeight - visibleHeight : 0.0f;
    return std::min(offset, largest);
}

}  // namespace zlv::settingswin
