/*
 * Answers the settings window's keyboard questions from control ids and flags, and returns
 * decisions without carrying them out. For Tab, a page function supplies its ids, wrapFocusOrder
 * puts the shared controls around them and nextFocusControl steps through the result. For other
 * keys, fieldKeyCommand says what a focused text field does, and routeSettingsKey covers keys the
 * field declined. Both depend on the order of their tests, since the first match wins.
 */
#include "core/settings_controls/focus_keys.h"

#include <algorithm>

namespace zlv::settingswin {
namespace {

// These must equal the DropDownCommand values in drop_down.h, because a KeyRoute carries the
// command as a plain number. Renumbering that enum without these would send the wrong command to
// the list.
constexpr std::int32_t kListUp = 3;
constexpr std::int32_t kListDown = 4;
constexpr std::int32_t kListAccept = 5;
constexpr std::int32_t kListCancel = 6;
constexpr std::int32_t kListOpen = 7;

std::vector<std::int32_t> filtered(std::initializer_list<std::int32_t> ids,
                                   const std::function<bool(std::int32_t)>& enabled) {
    std::vector<std::int32_t> out;
    for (std::int32_t id : ids) {
        // An empty function means no filter, so all ids stay; testing it first also avoids
        // std::bad_function_call. The listed order is kept.
        if (!enabled || enabled(id)) out.push_back(id);
    }
    return out;
}

}  // namespace

bool isClickCommandControl(std::int32_t id) {
    // No id here is also a drop-down id, so Enter or Space on a focused list is never taken for a
    // click command.
    return (id >= 6 && id <= 11) || id == 15 || (id >= 62 && id <= 66) || (id >= 79 && id <= 81) ||
           (id >= 87 && id <= 91) || (id >= 93 && id <= 97) || id == 106 || id == 107 || (id >= 118 && id <= 217);
}

std::vector<std::int32_t> focusOrderForConnectionPage(std::int32_t connectionKind, bool octetMode) {
    switch (connectionKind) {
        case 0: return {57, 58, 62, 59, 64, 65, 74};
        case 1:
            // The four octet fields 68 to 71 take the place of the single field 67. octetMode has
            // no effect for the other connection kinds.
            if (octetMode) return {57, 68, 69, 70, 71, 72, 64, 65, 74};
            return {57, 67, 72, 64, 65, 74};
        case 2: return {57, 60, 63, 61, 64, 65, 74};
        default: return {57, 64, 65, 74};
    }
}

const std::vector<std::int32_t>& foldersPageFocusOrder() {
    // Built once on the first call; callers get a reference to the same constant vector, which
    // stays valid for the rest of the program.
    static const std::vector<std::int32_t> order = {16, 8, 20, 17, 9, 21, 15, 18, 10, 12, 13, 14, 19, 11};
    return order;
}

const std::vector<std::int32_t>& applicationPageFocusOrder() {
    static const std::vector<std::int32_t> order = {85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97};
    return order;
}

std::vector<std::int32_t> receiptPageFocusOrder(const std::function<bool(std::int32_t)>& enabled) {
    return filtered({75, 76, 77, 79, 80, 81, 82, 83, 105}, enabled);
}

std::vector<std::int32_t> testingPageFocusOrder(const std::function<bool(std::int32_t)>& enabled) {
    return filtered({41, 42, 43, 44, 50, 51, 49, 45, 48, 47, 46, 33, 38, 39}, enabled);
}

std::vector<std::int32_t> wrapFocusOrder(const std::vector<std::int32_t>& pagePart) {
    // The page part is inserted as given, so an empty one still leaves the eight shared controls
    // to step through.
    std::vector<std::int32_t> order = {1, 2, 3, 4, 5, 66};
    order.insert(order.end(), pagePart.begin(), pagePart.end());
    order.push_back(6);
    order.push_back(7);
    return order;
}

std::int32_t nextFocusControl(const std::vector<std::int32_t>& order, std::int32_t current, bool backwards) {
    // This return also protects the modulo below from a zero size.
    if (order.empty()) return current;
    const auto it = std::find(order.begin(), order.end(), current);
    if (it == order.end()) return backwards ? order.back() : order.front();
    const std::size_t n = order.size();
    const std::size_t p = static_cast<std::size_t>(it - order.begin());
    // Adding n before subtracting keeps the unsigned value from wrapping: in an order of 3, going
    // back from position 0 gives (0 + 3 - 1) % 3 = 2.
    return order[backwards ? (p + n - 1) % n : (p + 1) % n];
}

KeyRoute routeSettingsKey(std::int32_t virtualKey, const KeyRouteInput& input) {
    const std::int32_t open = input.openDropDown;
    // 0 stands for no list here, as it does in openDropDown.
    const std::int32_t listFocus = input.focusedIsList ? input.focusedControl : 0;
    const bool runnable = isClickCommandControl(input.focusedControl);
    KeyRoute route;
    switch (virtualKey) {
        case vk::kReturn:
            // An open list comes before the focused control's command, and that before saving. So
            // Enter on Cancel (6) runs Cancel and does not save, while Enter on a closed list
            // saves.
            if (open != 0) return {KeyRouteKind::ListCommand, open, kListAccept};
            if (runnable) return {KeyRouteKind::RunCommand, input.focusedControl, 0};
            return {KeyRouteKind::Save, 0, 0};
        case vk::kEscape:
            // One press undoes one layer: the open list first, then the editor, then the window
            // itself.
            if (open != 0) return {KeyRouteKind::ListCommand, open, kListCancel};
            if (input.advertisingEditorOpen) return {KeyRouteKind::CloseEditor, 80, 0};
            return {KeyRouteKind::RequestClose, 0, 0};
        case vk::kSpace:
            // Space opens a closed list but does not accept a row in an open one; with a list
            // focused and open, the key gets the default route.
            if (open == 0 && listFocus != 0) return {KeyRouteKind::ListCommand, listFocus, kListOpen};
            if (runnable) return {KeyRouteKind::RunCommand, input.focusedControl, 0};
            return route;
        case vk::kPrior:
        case vk::kNext:
        case vk::kHome:
        case vk::kEnd: return {KeyRouteKind::ScrollPage, 0, 0};
        case vk::kUp:
            if (open != 0) return {KeyRouteKind::ListCommand, open, kListUp};
            return route;
        case vk::kDown:
            if (open != 0) return {KeyRouteKind::ListCommand, open, kListDown};
            return route;
        default: return route;
    }
}

FieldKeyCommand fieldKeyCommand(std::int32_t virtualKey, bool ctrl, bool ipv4Octet, bool typingAllowed) {
    // This test must precede the general ones, or Backspace in an octet would become
    // DeleteBackward. With Ctrl held it is skipped, and the key ends as Swallow below.
    if (ipv4Octet && !ctrl && (virtualKey == vk::kBack || virtualKey == vk::kDelete)) {
        // A disabled or read-only address is not erased; the key is still the field's.
        return typingAllowed ? FieldKeyCommand::Ipv4Delete : FieldKeyCommand::Swallow;
    }
    if (ctrl) {
        switch (virtualKey) {
            case vk::kA: return FieldKeyCommand::SelectAll;
            case vk::kC: return FieldKeyCommand::Copy;
            case vk::kV: return FieldKeyCommand::Paste;
            case vk::kX: return FieldKeyCommand::Cut;
            // Ctrl with these keys has no word-wise action, yet the field claims them so that they
            // do not reach the window's routing, where Ctrl+Home would scroll the page.
            case vk::kBack:
            case vk::kEnd:
            case vk::kHome:
            case vk::kLeft:
            case vk::kRight:
            case vk::kDelete: return FieldKeyCommand::Swallow;
            default: return FieldKeyCommand::None;
        }
    }
    switch (virtualKey) {
        case vk::kBack: return FieldKeyCommand::DeleteBackward;
        case vk::kEnd: return FieldKeyCommand::MoveEnd;
        case vk::kHome: return FieldKeyCommand::MoveHome;
        case vk::kLeft: return FieldKeyCommand::MoveLeft;
        case vk::kRight: return FieldKeyCommand::MoveRight;
        case vk::kDelete: return FieldKeyCommand::DeleteForward;
        default: return FieldKeyCommand::None;
    }
}

ImeResultDecision imeResultDecision(bool handled) {
    ImeResultDecision d;
    d.consume = handled;
    // Only an unconsumed result makes the IME send its characters; those reach
    // the field as ordinary typing, so there is nothing to drop either way.
    d.suppressNextChar = false;
    return d;
}

}  // namespace zlv::settingswin
