#pragma once
// Keyboard focus order and key routing of the settings window as data and
// pure functions: which controls Tab visits, which controls Enter and Space
// activate, and what a key does before dialog navigation could turn it into
// IDOK or IDCANCEL.

#include <cstdint>
#include <functional>
#include <vector>

namespace zlv::settingswin {

// Virtual-key codes the window handles (the Win32 values).
namespace vk {
inline constexpr std::int32_t kBack = 0x08;
inline constexpr std::int32_t kTab = 0x09;
inline constexpr std::int32_t kReturn = 0x0D;
inline constexpr std::int32_t kEscape = 0x1B;
inline constexpr std::int32_t kSpace = 0x20;
inline constexpr std::int32_t kPrior = 0x21;
inline constexpr std::int32_t kNext = 0x22;
inline constexpr std::int32_t kEnd = 0x23;
inline constexpr std::int32_t kHome = 0x24;
inline constexpr std::int32_t kLeft = 0x25;
inline constexpr std::int32_t kUp = 0x26;
inline constexpr std::int32_t kRight = 0x27;
inline constexpr std::int32_t kDown = 0x28;
inline constexpr std::int32_t kDelete = 0x2E;
inline constexpr std::int32_t kA = 0x41;
inline constexpr std::int32_t kC = 0x43;
inline constexpr std::int32_t kV = 0x56;
inline constexpr std::int32_t kX = 0x58;
inline constexpr std::int32_t kApps = 0x5D;
inline constexpr std::int32_t kF10 = 0x79;
}  // namespace vk

// Enter and Space run the command of these controls: 6 to 11, 15, 62 to 66,
// 79, 80, 81, 87 to 91, 93 to 97, 106, 107 and 118 to 217.
bool isClickCommandControl(std::int32_t id);

// The Cash register page's part of the focus order.
std::vector<std::int32_t> focusOrderForConnectionPage(std::int32_t connectionKind, bool octetMode);
// Fixed parts of the Folders and Application pages.
const std::vector<std::int32_t>& foldersPageFocusOrder();
const std::vector<std::int32_t>& applicationPageFocusOrder();
// The Receipt appearance and Testing pages skip disabled controls.
std::vector<std::int32_t> receiptPageFocusOrder(const std::function<bool(std::int32_t)>& enabled);
std::vector<std::int32_t> testingPageFocusOrder(const std::function<bool(std::int32_t)>& enabled);

// The navigation entries 1..5 and Start/Stop 66, the page's part, then
// Cancel 6 and Save 7.
std::vector<std::int32_t> wrapFocusOrder(const std::vector<std::int32_t>& pagePart);

// Tab (forwards) and Shift+Tab: the next control in the order with wrap-around;
// a control not in the order goes to the first (forwards) or last one.
std::int32_t nextFocusControl(const std::vector<std::int32_t>& order, std::int32_t current, bool backwards);

// What a key-down does after the focused text field declined it.
enum class KeyRouteKind : std::int32_t {
    Default = 0,      // leave it to the default handling
    ListCommand = 1,  // drive a drop-down list (listCommand, on listControl)
    RunCommand = 2,   // run the focused control's command
    Save = 3,
    CloseEditor = 4,  // close the advertising lines editor, focus on 80
    RequestClose = 5,
    ScrollPage = 6,  // Page Up/Down, Home, End
};

struct KeyRoute {
    KeyRouteKind kind = KeyRouteKind::Default;
    std::int32_t control = 0;      // the list or command control
    std::int32_t listCommand = 0;  // DropDownCommand number for ListCommand
};

struct KeyRouteInput {
    std::int32_t openDropDown = 0;  // 0 = no list open
    std::int32_t focusedControl = 0;
    bool focusedIsList = false;          // the focused control is a drop-down
    bool advertisingEditorOpen = false;  // the editor covers page 2 (and page 2 is shown)
};

KeyRoute routeSettingsKey(std::int32_t virtualKey, const KeyRouteInput& input);

// The editing command a key asks of a focused text field; none for keys the
// field leaves to the window (Up, Down, Tab, Enter, Escape...).
enum class FieldKeyCommand : std::int32_t {
    None = 0,
    SelectAll,
    Copy,
    Paste,
    Cut,
    DeleteBackward,
    DeleteForward,
    MoveHome,
    MoveEnd,
    MoveLeft,
    MoveRight,
    Swallow,     // consumed without effect (Ctrl with an editing key)
    Ipv4Delete,  // Backspace or Delete in an address octet
};

// `typingAllowed`: the field is enabled, not read-only and has no composition;
// an address octet erases only then.
FieldKeyCommand fieldKeyCommand(std::int32_t virtualKey, bool ctrl, bool ipv4Octet, bool typingAllowed);

// What the window does with an IME composition message.
struct ImeResultDecision {
    bool consume = false;           // answer the message here; no default handling
    bool suppressNextChar = false;  // a character message will follow and must be dropped
};
// `handled`: the result string was inserted into the focused field. A handled
// result is consumed, so the IME sends no character for it and nothing is
// suppressed; an unhandled one goes to the default handling, whose characters
// the field then receives normally.
ImeResultDecision imeResultDecision(bool handled);

}  // namespace zlv::settingswin
