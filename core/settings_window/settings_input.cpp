/*
 * Turns key presses, characters, IME messages and mouse actions into changes of the settings
 * window's state, then asks the host to repaint. Text editing runs on the focused control: keys,
 * menu commands and pastes meet in commitTextEdit, while characters and IME results go through
 * afterTyping and afterEdit. The IPv4 octets are edited in s.ipv4Field instead, and applyIpv4Field
 * copies that back to the fields. Drop-down lists share one open id and one highlight, and a
 * choice is stored in the list before commitDropDownSelection acts on it. Layouts are refreshed
 * with populatePages or relayoutPages before code relies on their rectangles.
 */
#include "core/settings_window/settings_input.h"

#include <algorithm>

#include "core/settings_window/advertising_editor_window.h"
#include "core/settings_window/choice_lists.h"
#include "core/settings_controls/drop_down.h"
#include "core/settings_controls/focus_keys.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/page_support.h"
#include "core/settings_window/receipt_page.h"
#include "core/settings_window/settings_collect.h"
#include "core/settings_window/settings_page_controllers.h"
#include "core/settings_window/settings_save.h"
#include "core/settings_window/testing_console_page.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {
namespace {

// One wheel message scrolls by this amount whatever the size of its delta; only the sign of the
// delta is used.
constexpr float kWheelStep = 32;
constexpr float kCaretMargin = 2;
// The row height textIndexAtPoint divides by to turn a y offset into a line of a multi-line field.
constexpr float kLineHeight = 14;

// The ids the popup menu hands back. The separator uses 0, so none of these may be 0.
constexpr std::int32_t kMenuCut = 9101;
constexpr std::int32_t kMenuCopy = 9102;
constexpr std::int32_t kMenuPaste = 9103;
constexpr std::int32_t kMenuSelectAll = 9104;

// The octet ids must stay consecutive: other code subtracts kOctetField0 from an id to get the
// octet index, and adds it to get back.
bool isOctetField(std::int32_t id) { return id >= ctl::kOctetField0 && id <= ctl::kOctetField3; }

// None, Swallow and Ipv4Delete have no counterpart here and would fall into the default as
// MoveRight, so onTextInputKeyDown deals with them before it calls this.
TextInputCommand toTextCommand(FieldKeyCommand command) {
    switch (command) {
        case FieldKeyCommand::SelectAll: return TextInputCommand::SelectAll;
        case FieldKeyCommand::Copy: return TextInputCommand::Copy;
        case FieldKeyCommand::Paste: return TextInputCommand::Paste;
        case FieldKeyCommand::Cut: return TextInputCommand::Cut;
        case FieldKeyCommand::DeleteBackward: return TextInputCommand::DeleteBackward;
        case FieldKeyCommand::DeleteForward: return TextInputCommand::DeleteForward;
        case FieldKeyCommand::MoveHome: return TextInputCommand::MoveHome;
        case FieldKeyCommand::MoveEnd: return TextInputCommand::MoveEnd;
        case FieldKeyCommand::MoveLeft: return TextInputCommand::MoveLeft;
        default: return TextInputCommand::MoveRight;
    }
}

// The closing steps for typed characters and IME text. The field's new state must be stored before
// this, since the scroll offset is worked out from the stored caret.
void afterEdit(SettingsWindowModel& model, std::int32_t id) {
    scrollCaretIntoView(model, id);
    model.state.caretVisible = true;
    positionImeWindow(model, id);
    model.host().invalidate();
}

// The lines of a multi-line field's shown text, with the index each starts at.
std::vector<std::pair<std::size_t, std::u16string_view>> splitLines(std::u16string_view text) {
    // For "ab\r\ncd" the result is (0, "ab") and (4, "cd"): the break is in neither line, but the
    // start indexes still count it. Empty text gives one empty line, so the result is never empty
    // and a caller may use size() - 1.
    std::vector<std::pair<std::size_t, std::u16string_view>> lines;
    std::size_t start = 0;
    // The loop goes one past the last character so that the end of the text closes the last line
    // too. A text ending in a line feed thereby gets an empty last line.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\n') {
            std::size_t end = i;
            if (end > start && text[end - 1] == u'\r') --end;
            lines.emplace_back(start, text.substr(start, end - start));
            start = i + 1;
        }
    }
    return lines;
}

// The index in a line nearest to an x offset: the trailing half of a
// character counts for the index after it.
std::size_t indexInLine(const SettingsTextMeasurer& measurer, std::u16string_view line, float px) {
    // Binary search over prefix widths, which relies on a longer prefix never being narrower. With
    // characters 10 wide, "abc" and px 16, the search ends at 1; the middle of the next character
    // is 15, so the result is 2.
    std::size_t lo = 0;
    std::size_t hi = line.size();
    // The last index whose prefix ends at or before px.
    while (lo < hi) {
        // Rounded up, because with hi one above lo a rounded-down middle would equal lo and the
        // loop would not end.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (measurer.textWidth(line.substr(0, mid)) <= px) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    if (lo < line.size()) {
        std::size_t next = lo + 1;
        // A surrogate pair is one character on screen, so its middle is measured across both
        // units.
        if (next < line.size() && line[lo] >= 0xD800 && line[lo] <= 0xDBFF) ++next;
        const float left = measurer.textWidth(line.substr(0, lo));
        const float right = measurer.textWidth(line.substr(0, next));
        if (px >= (left + right) / 2) lo = next;
    }
    // The search can stop between the two halves of a pair. Stepping back to the start of the pair
    // keeps the caret from splitting it.
    if (lo > 0 && lo < line.size() && line[lo] >= 0xDC00 && line[lo] <= 0xDFFF) --lo;
    return lo;
}

}  // namespace

// --- predicates ------------------------------------------------------------

bool isKeyboardFieldControl(std::int32_t id) { return isTextInputControl(id); }

// Wider than isKeyboardFieldControl by the device card, which takes part in selection, key
// commands and the context menu, while the character and IME handlers test the narrower predicate
// and ignore it.
bool acceptsKeyboardInput(std::int32_t id) { return isTextInputControl(id) || id == ctl::kDeviceCard; }

std::int32_t dialogCodeForControl(std::int32_t id) {
    if (isTextInputControl(id)) return 137;
    if (id == ctl::kDeviceCard) return 9;
    return 0;
}

// These buttons get special care from the mouse code: a press loads the sale form into the console
// model, and they run even when the release ends a text selection drag. The range test needs the
// ids from kCloseReceipt to kPayCard to stay consecutive.
bool isRegisterTestButton(std::int32_t id) {
    return id == ctl::kSellItem || id == ctl::kApplyCorrection || id == ctl::kOnReceipt ||
           (id >= ctl::kCloseReceipt && id <= ctl::kPayCard);
}

// Any raw text in the IPv4 field turns octet editing off. This is why moving the focus to an
// octet, or clicking one, clears rawText first.
bool connectionPageShowsOctets(const SettingsWindowState& state) {
    return state.transportChoice == SettingsTransportChoice::Network && state.ipv4Field.rawText.empty();
}

// --- focus -----------------------------------------------------------------

std::vector<std::int32_t> buildFocusOrder(const SettingsWindowState& state) {
    // Built anew from the current state for each move, so a control that has just been disabled or
    // hidden is not reached through an old order. A page number outside 0 to 4 contributes no
    // controls.
    std::vector<std::int32_t> part;
    switch (state.currentPage) {
        case 0:
            part = focusOrderForConnectionPage(static_cast<std::int32_t>(state.transportChoice),
                                               connectionPageShowsOctets(state));
            break;
        case 1: part = foldersPageFocusOrder(); break;
        case 2:
            // While the advertising editor is open it replaces the receipt page's order, so Tab
            // stays inside the editor.
            if (state.advertisingEditorOpen) {
                part = focusOrderForAdvertisingEditor(state.advertisingEditor);
                break;
            }
            part = receiptPageFocusOrder([&state](std::int32_t id) {
                // A control without a layout counts as disabled and is left out of the order.
                const ControlLayout* c = state.receiptPage.control(id);
                return c != nullptr && c->enabled;
            });
            break;
        case 3:
            part = testingPageFocusOrder(
                [&state](std::int32_t id) { return testingPageControlEnabled(state.testingPage, id); });
            break;
        case 4: part = applicationPageFocusOrder(); break;
        default: break;
    }
    return wrapFocusOrder(part);
}

// The order of steps matters: the focus is stored first, the octet state follows it, and the caret
// is scrolled only after the pages are populated.
void moveFocus(SettingsWindowModel& model, bool backwards) {
    SettingsWindowState& s = model.state;
    const std::int32_t next = nextFocusControl(buildFocusOrder(s), s.focusedControl, backwards);
    s.focusedControl = next;
    s.keyboardCues = true;
    if (s.advertisingEditorOpen && s.currentPage == 2) scrollEditorToFocus(model);
    // Entering an octet makes it the active one, so kOctetField0 + 2 gives activeOctet 2. The sync
    // then carries the changed IPv4 state into the text fields before they are shown.
    if (isOctetField(next)) {
        s.ipv4Field.rawText.clear();
        s.ipv4Field.activeOctet = next - ctl::kOctetField0;
        s.ipv4Field.replaceOnType = true;
        syncIpv4Field(s);
    }
    model.host().focusWindow();
    if (acceptsKeyboardInput(next)) {
        s.caretVisible = true;
        // scrollCaretIntoView reads the field's text rectangle, which has to be current before it
        // is used.
        model.populatePages();
        scrollCaretIntoView(model, next);
        // The device card can show a caret but takes no IME input, so the IME window is left where
        // it is.
        if (isTextInputControl(next)) positionImeWindow(model, next);
    }
    model.host().invalidate();
}

// --- keys ------------------------------------------------------------------

bool onTextInputKeyDown(SettingsWindowModel& model, std::int32_t virtualKey, KeyModifiers mods) {
    // Returns false when the key is not an editing key for the focused field, which lets
    // onSettingsKeyDown go on to the menu, Tab and page routes.
    SettingsWindowState& s = model.state;
    const std::int32_t id = s.focusedControl;
    if (!acceptsKeyboardInput(id) || !s.textFields.has(id)) return false;
    const TextInputState& field = s.textFields.at(id);
    const bool octet = isIpv4OctetControl(connectionPageShowsOctets(s), id);
    // While an IME composition is open the field counts as closed to typing, so the key mapping
    // can keep editing commands away from unfinished text.
    const bool typingAllowed = field.editable() && field.composition.empty();
    const FieldKeyCommand command = fieldKeyCommand(virtualKey, mods.ctrl, octet, typingAllowed);
    switch (command) {
        case FieldKeyCommand::None: return false;
        // The key counts as handled although nothing changes, so it does not reach the page routes
        // either.
        case FieldKeyCommand::Swallow: return true;
        // Deleting in an octet works on s.ipv4Field and not on the field's own text, which is only
        // a copy that the next sync would overwrite.
        case FieldKeyCommand::Ipv4Delete: applyIpv4Field(model, ipv4DeleteCharacter(s.ipv4Field)); return true;
        default: break;
    }
    commitTextEdit(model, id, applyTextInputCommand(field, toTextCommand(command), mods.shift));
    positionImeWindow(model, id);
    return true;
}

bool onSettingsKeyDown(SettingsWindowModel& model, std::int32_t virtualKey, KeyModifiers mods) {
    SettingsWindowState& s = model.state;
    // Any key turns the keyboard cues on, and a left button press turns them off again.
    s.keyboardCues = true;
    // The focused text field gets the first chance at each key. A key it takes, such as one that
    // moves the caret, must not also scroll the page or drive a list.
    if (onTextInputKeyDown(model, virtualKey, mods)) return true;
    if ((virtualKey == vk::kApps || (virtualKey == vk::kF10 && mods.shift)) && acceptsKeyboardInput(s.focusedControl)) {
        return onContextMenu(model, true);
    }
    if (virtualKey == vk::kTab && !mods.ctrl && !mods.alt) {
        moveFocus(model, mods.shift);
        return true;
    }
    KeyRouteInput input;
    // An id that is no drop-down list is passed as 0, so the routing sees either a real open list
    // or none.
    input.openDropDown = isDropDownListControl(s.openDropDown) ? s.openDropDown : 0;
    input.focusedControl = s.focusedControl;
    input.focusedIsList = isDropDownListControl(s.focusedControl);
    input.advertisingEditorOpen = s.advertisingEditorOpen && s.currentPage == 2;
    const KeyRoute route = routeSettingsKey(virtualKey, input);
    switch (route.kind) {
        case KeyRouteKind::Default: return false;
        case KeyRouteKind::ListCommand:
            dropDownKeyAction(model, route.control, static_cast<DropDownCommand>(route.listCommand));
            return true;
        case KeyRouteKind::RunCommand: model.onControlCommand(route.control); return true;
        case KeyRouteKind::Save:
            model.save();
            model.host().invalidate();
            return true;
        case KeyRouteKind::CloseEditor:
            closeAdvertisingEditor(model, true);  // the focus back on "Edit lines..." (80)
            model.relayoutPages();
            return true;
        case KeyRouteKind::RequestClose: model.requestClose(); return true;
        case KeyRouteKind::ScrollPage: {
            // The page behind the open editor does not move; the scrolling keys go to the editor's
            // own list.
            if (s.advertisingEditorOpen && s.currentPage == 2) {
                scrollEditorListByKey(model, virtualKey);
                return true;
            }
            // Clamped because it indexes the per-page arrays below.
            const std::size_t page = static_cast<std::size_t>(std::clamp(s.currentPage, 0, kSettingsPageCount - 1));
            // The content height used below comes from the layout, so the pages are populated
            // before the offset is worked out.
            model.populatePages();
            const float visible = visiblePageHeight(s);
            float offset = s.pageScroll[page];
            // Page Up and Page Down move by the visible height from the current offset, whereas
            // Home and End replace it. The result may lie outside the page at this point and is
            // clamped before it is stored.
            if (virtualKey == vk::kPrior) offset -= visible;
            if (virtualKey == vk::kNext) offset += visible;
            if (virtualKey == vk::kHome) offset = 0;
            if (virtualKey == vk::kEnd) offset = s.pageContentHeight[page];
            s.pageScroll[page] = clampScrollOffset(offset, s.pageContentHeight[page], visible);
            model.relayoutPages();
            model.host().invalidate();
            return true;
        }
    }
    return false;
}

// --- characters and the IME ------------------------------------------------

void afterTyping(SettingsWindowModel& model, std::int32_t id) {
    // An advertising line (108 to 117) goes into the edited settings at once:
    // Save stores it and the promotion preview follows it.
    onAdvertisingLineEdited(model, id);
    // The Testing page's sale form is no setting: typing there leaves Save
    // and the start's "saved before starting" alone.
    if (!isTestingSaleField(id)) model.markDirty();
    if (id == ctl::kOutputFolderField || id == ctl::kOutputExtensionField) refreshResultFileExample(model);
    // --- the Testing page's sale form (41 to 49) lays its check panel out again ---
    model.relayoutPages();
}

bool onSettingsChar(SettingsWindowModel& model, char16_t unit, KeyModifiers mods) {
    SettingsWindowState& s = model.state;
    const std::int32_t id = s.focusedControl;
    if (!isKeyboardFieldControl(id) || !s.textFields.has(id)) return false;
    // Drops one character and resets itself. It is tested only after the field checks, so a
    // character arriving while no text field has the focus does not use the flag up.
    if (s.suppressNextChar) {
        s.suppressNextChar = false;
        return true;
    }
    TextInputState& field = s.textFields[id];
    // UTF-16 input delivers a character above U+FFFF as two messages, so the first half is kept
    // until the second arrives. U+1F600 comes as D83D and then DE00, and both are inserted
    // together.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (field.editable()) s.pendingHighSurrogate = unit;
        return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF && s.pendingHighSurrogate != 0) {
        const char16_t pair[2] = {s.pendingHighSurrogate, unit};
        // Cleared before the checks below, so a pair that is refused leaves no half behind for a
        // later character.
        s.pendingHighSurrogate = 0;
        if (!field.editable() || !field.composition.empty() || mods.ctrl || mods.alt) return true;
        // The text is compared before and after, so an insert that leaves it as it was does not
        // count as an unsaved change.
        const std::u16string before = field.text;
        field.insertText(std::u16string_view(pair, 2));
        if (field.text != before) afterTyping(model, id);
        afterEdit(model, id);
        return true;
    }
    // Any other unit ends a waiting first half, which could no longer form a pair.
    s.pendingHighSurrogate = 0;
    // In an octet the character goes to the IPv4 state. It is consumed even when that state does
    // not accept it, so it cannot get into the field's text by the general path below.
    if (!mods.ctrl && !mods.alt && isIpv4OctetControl(connectionPageShowsOctets(s), id) && field.editable() &&
        field.composition.empty()) {
        const Ipv4EditResult result = ipv4TypeCharacter(s.ipv4Field, unit);
        if (result.handled) applyIpv4Field(model, result);
        return true;
    }
    const TextInputCharResult result = applyTextInputChar(field, {unit, mods.ctrl, mods.alt});
    s.textFields[id] = result.state;
    // The two flags are separate: a character can be handled, and so need the caret shown again,
    // without having changed the text.
    if (result.textChanged) afterTyping(model, id);
    if (result.handled) afterEdit(model, id);
    return true;
}

bool onImeStartComposition(SettingsWindowModel& model) {
    // Only places the IME window; the composition text arrives later through onImeComposition.
    if (!isKeyboardFieldControl(model.state.focusedControl)) return false;
    positionImeWindow(model, model.state.focusedControl);
    return true;
}

bool onImeComposition(SettingsWindowModel& model, const std::optional<std::u16string>& result,
                      const std::optional<std::u16string>& composition) {
    SettingsWindowState& s = model.state;
    const std::int32_t id = s.focusedControl;
    if (!isKeyboardFieldControl(id) || !s.textFields.has(id)) return false;
    TextInputState& field = s.textFields[id];
    if (!field.enabled) return false;
    if (result) {
        // The unfinished text is removed before the final text goes in, so the same input is not
        // shown twice.
        field.clearComposition();
        const std::u16string before = field.text;
        field.insertText(*result);
        const ImeResultDecision decision = imeResultDecision(true);
        // The message is answered here, so no character message repeats the
        // result; nothing is to be dropped.
        s.suppressNextChar = decision.suppressNextChar;
        if (field.text != before) afterTyping(model, id);
    } else if (composition) {
        // Composition text is kept apart from the field's text. It therefore marks nothing as
        // changed until a result arrives.
        field.setComposition(*composition);
    }
    afterEdit(model, id);
    return true;
}

void onImeEndComposition(SettingsWindowModel& model) {
    SettingsWindowState& s = model.state;
    // Only the unfinished text is dropped. A finished result was already inserted by
    // onImeComposition, so this also serves a composition that was given up.
    if (s.textFields.has(s.focusedControl)) s.textFields[s.focusedControl].clearComposition();
    model.host().invalidate();
}

// --- text fields -----------------------------------------------------------

std::uint64_t textIndexAtPoint(const SettingsTextMeasurer& measurer, const TextInputState& state, const RectF& textArea,
                               float x, float y) {
    // Hit testing uses the text as displayed, composition included, because that is what the
    // pointer is over.
    const std::u16string shown = insertCompositionText(state);
    std::size_t index = 0;
    if (state.multiLine) {
        const auto lines = splitLines(shown);
        const float rel = y - textArea.top;
        std::size_t line = rel <= 0 ? 0 : static_cast<std::size_t>(rel / kLineHeight);
        line = std::min(line, lines.size() - 1);
        // indexInLine counts from the start of the line, so the line's start is added to get an
        // index into the whole text.
        index = lines[line].first + indexInLine(measurer, lines[line].second, x - textArea.left);
    } else {
        // Single-line text is drawn shifted left by scrollX, so the shift is added back before
        // measuring.
        index = indexInLine(measurer, shown, x - textArea.left + state.scrollX);
    }
    index = std::min(index, shown.size());
    // Past the caret, indexes in the shown text include composition characters the real text does
    // not have. With "abcd", caret 2 and composition "xy", a click at shown index 5 becomes 2.
    if (!state.composition.empty()) index = std::min<std::size_t>(index, static_cast<std::size_t>(state.caret));
    return index;
}

void scrollCaretIntoView(SettingsWindowModel& model, std::int32_t id) {
    SettingsWindowState& s = model.state;
    const ControlLayout* layout = fieldLayoutFor(s, id);
    if (layout == nullptr || !s.textFields.has(id)) return;
    TextInputState& field = s.textFields[id];
    if (field.multiLine) {
        field.scrollX = 0;
        return;
    }
    // Measured at the end of the composition, so unfinished text being typed stays visible as
    // well.
    const float x = caretOffset(model.measurer(), field, field.caret + field.composition.size());
    // A field with no usable width comes out as 1 here and gets scroll 0 below, since no offset
    // could show its caret.
    const float w = std::max(1.0f, layout->textRect.right - layout->textRect.left);
    if (w <= 1) {
        field.scrollX = 0;
        return;
    }
    // Scrolls only as far as needed. With width 100, scroll 0 and the caret at 150, the offset
    // becomes 150 - 100 + 2 = 52. Moving the caret back to 30 then makes it 28.
    if (x < field.scrollX + kCaretMargin) field.scrollX = std::max(0.0f, x - kCaretMargin);
    if (x > field.scrollX + w - kCaretMargin) field.scrollX = x - w + kCaretMargin;
    if (field.scrollX < 0) field.scrollX = 0;
}

void positionImeWindow(SettingsWindowModel& model, std::int32_t id) {
    const ControlLayout* layout = fieldLayoutFor(model.state, id);
    if (layout == nullptr) return;
    // The IME window goes to the field's lower left corner, not to the caret, so it needs no
    // update while the caret moves within the field.
    model.host().placeImeWindow(layout->textRect.left, layout->textRect.bottom);
}

// Takes the result by value because a paste is finished here: the command only asks for it, and
// the clipboard is read through the host.
void commitTextEdit(SettingsWindowModel& model, std::int32_t id, TextInputEditResult result) {
    SettingsWindowState& s = model.state;
    if (!s.textFields.has(id)) return;
    if (result.hasClipboardText) model.host().setClipboardText(result.clipboardText);
    if (result.pasteRequested) {
        const std::u16string clip = model.host().clipboardText().value_or(std::u16string());
        // A paste into an octet is handed to the IPv4 state as a whole. applyIpv4Field then does
        // the storing, validation and repaint, which is why this path returns early.
        if (isIpv4OctetControl(connectionPageShowsOctets(s), id)) {
            const Ipv4EditResult pasted = ipv4PasteText(s.ipv4Field, core::narrowToUtf8(clip));
            if (pasted.handled) applyIpv4Field(model, pasted);
            return;
        }
        result.state.insertText(clip);
        // Compared with the stored field, which still holds the old text. The comparison therefore
        // has to stay ahead of the assignment below.
        result.textChanged = result.state.text != s.textFields.at(id).text;
    }
    s.textFields[id] = result.state;
    model.populatePages();
    scrollCaretIntoView(model, id);
    // Caret moves, selections and copies arrive here too. They leave textChanged false and so
    // neither mark the settings as changed nor lay the pages out again.
    if (result.textChanged) {
        if (isTestingSaleField(id)) {
            // The pages' relayout below takes the form into the console
            // model; the form is no setting.
        } else if (isTextInputControl(id)) {
            onAdvertisingLineEdited(model, id);  // 108 to 117 only
            model.markDirty();
            if (id == ctl::kOutputFolderField || id == ctl::kOutputExtensionField) refreshResultFileExample(model);
            // These fields belong to the connection, so its validation is run again after each
            // change. The test needs the ids from kHostField to kTcpPortField to stay consecutive.
            if (id >= ctl::kHostField && id <= ctl::kTcpPortField) revalidate(model);
        }
        model.relayoutPages();
    }
    s.caretVisible = true;
    model.host().invalidate();
}

void onTextInputMouseDown(SettingsWindowModel& model, std::int32_t id, float x, float y, bool doubleClick,
                          bool extend) {
    SettingsWindowState& s = model.state;
    // A click in an octet selects the octet as a whole, through the same state changes as
    // moveFocus; no caret index is worked out and no drag begins.
    if (isOctetField(id)) {
        model.host().focusWindow();
        s.ipv4Field.activeOctet = id - ctl::kOctetField0;
        s.ipv4Field.rawText.clear();
        s.ipv4Field.replaceOnType = true;
        s.focusedControl = id;
        syncIpv4Field(s);
        model.relayoutPages();
        s.caretVisible = true;
        positionImeWindow(model, id);
        model.host().invalidate();
        return;
    }
    const ControlLayout* layout = fieldLayoutFor(s, id);
    if (!s.textFields.has(id) || layout == nullptr || !s.textFields.at(id).enabled) return;
    model.host().focusWindow();
    s.focusedControl = id;
    TextInputState& field = s.textFields[id];
    const std::uint64_t index = textIndexAtPoint(model.measurer(), field, layout->textRect, x, y);
    if (doubleClick) {
        // A double click selects a word and starts no drag. A drag still active from the first
        // press is ended, or the next move would change the word selection.
        field.selectWordAt(index);
        if (s.selectingWithMouse) {
            s.selectingWithMouse = false;
            model.host().releaseMouse();
        }
    } else {
        // With extend, which is Shift on a press, the selection grows from its existing start;
        // otherwise the caret moves and a new selection can begin there.
        field.clampCaret(index, extend);
        s.selectingWithMouse = true;
        // The capture keeps mouse moves coming while the drag is outside the window. It is given
        // back in onLeftButtonUp or by a double click.
        model.host().captureMouse();
    }
    model.relayoutPages();
    scrollCaretIntoView(model, id);
    s.caretVisible = true;
    if (!field.readOnly) positionImeWindow(model, id);
    model.host().invalidate();
}

void onTextInputMouseMove(SettingsWindowModel& model, float x, float y) {
    SettingsWindowState& s = model.state;
    const std::int32_t id = s.focusedControl;
    // The drag belongs to the focused field. If the focus has moved to a control without text
    // state, moves are ignored.
    if (!s.selectingWithMouse || !acceptsKeyboardInput(id) || !s.textFields.has(id)) return;
    const ControlLayout* layout = fieldLayoutFor(s, id);
    if (layout == nullptr) return;
    TextInputState& field = s.textFields[id];
    // Extending on each move keeps the start of the selection at the point of the press. The
    // scroll that follows brings text beyond the field's edge into reach.
    field.clampCaret(textIndexAtPoint(model.measurer(), field, layout->textRect, x, y), true);
    scrollCaretIntoView(model, id);
    s.caretVisible = true;
    model.host().invalidate();
}

void showTextInputMenu(SettingsWindowModel& model, std::optional<ui::PointF> atDip) {
    SettingsWindowState& s = model.state;
    const std::int32_t id = s.focusedControl;
    if (!acceptsKeyboardInput(id) || !s.textFields.has(id)) return;
    const TextInputState& field = s.textFields.at(id);
    const std::string_view lang = model.language();
    const bool editable = field.editable();
    // Copy needs only a selection, so it works in a read-only field, while Cut and Paste also need
    // the field to be editable.
    const std::vector<SettingsWindowHost::PopupMenuItem> items = {
        {kMenuCut, ui::uiText(703, lang), field.hasSelection() && editable},
        {kMenuCopy, ui::uiText(704, lang), field.hasSelection()},
        {kMenuPaste, ui::uiText(705, lang), editable},
        {0, {}, true},
        {kMenuSelectAll, ui::uiText(706, lang), true},
    };
    TextInputCommand command;
    // Any value other than the four ids, as when the menu is closed without a choice, leaves the
    // field untouched.
    switch (model.host().showPopupMenu(items, atDip)) {
        case kMenuCut: command = TextInputCommand::Cut; break;
        case kMenuCopy: command = TextInputCommand::Copy; break;
        case kMenuPaste: command = TextInputCommand::Paste; break;
        case kMenuSelectAll: command = TextInputCommand::SelectAll; break;
        default: return;
    }
    // Uses the same path as the keyboard commands, so clipboard, validation and unsaved changes
    // are treated alike.
    commitTextEdit(model, id, applyTextInputCommand(s.textFields.at(id), command, false));
}

bool onContextMenu(SettingsWindowModel& model, bool fromKeyboard) {
    SettingsWindowState& s = model.state;
    if (!acceptsKeyboardInput(s.focusedControl) || !s.textFields.has(s.focusedControl)) return false;
    std::optional<ui::PointF> at;
    // A menu opened by key is placed under the field, using a freshly populated layout. For the
    // mouse no position is given and the placing is left to the host.
    if (fromKeyboard) {
        model.populatePages();
        if (const ControlLayout* layout = fieldLayoutFor(s, s.focusedControl)) {
            at = ui::PointF{layout->textRect.left, layout->textRect.bottom};
        }
    }
    showTextInputMenu(model, at);
    return true;
}

// The new state is stored and synced to the fields before revalidate runs, because the validation
// has to see the new address and not the previous one.
void applyIpv4Field(SettingsWindowModel& model, const Ipv4EditResult& result) {
    SettingsWindowState& s = model.state;
    s.ipv4Field = result.state;
    // The edit itself can move to another octet; the focus follows, so activeOctet 3 focuses
    // kOctetField0 + 3.
    if (result.focusMoved) s.focusedControl = ctl::kOctetField0 + s.ipv4Field.activeOctet;
    syncIpv4Field(s);
    // Moving between octets without a new value neither marks the settings as changed nor
    // validates again.
    if (result.changed) {
        model.markDirty();
        revalidate(model);
    }
    model.relayoutPages();
    s.caretVisible = true;
    model.host().invalidate();
}

// --- drop-down lists -------------------------------------------------------

ControlLayout* dropDownLayoutFor(SettingsWindowState& state, std::int32_t id) {
    // The result points into the state's own page layouts, so it shows new rectangles after a
    // relayout. It is null for an id that is no list, and callers must test for that.
    switch (id) {
        case ctl::kSuccessActionList: return &state.foldersPage.successActionList;
        case ctl::kFailureActionList: return &state.foldersPage.failureActionList;
        case ctl::kLogModeList: return &state.foldersPage.logLevelList;
        case ctl::kUnitModeList: return &state.receiptPage.unitModeBox;
        case ctl::kQrSizeList: return &state.receiptPage.qrSizeBox;
        case ctl::kPromoOrderList: return &state.receiptPage.promoOrderBox;
        case ctl::kLanguageList:
        case ctl::kThemeList: return state.applicationPage.find(id);
        case ctl::kConnectionTypeList: return &state.connectionPage.connectionTypeBox;
        case ctl::kComPortList: return &state.connectionPage.comPortBox;
        case ctl::kBaudRateList: return &state.connectionPage.baudRateBox;
        case ctl::kBluetoothDeviceList: return &state.connectionPage.bluetoothDeviceBox;
        case ctl::kBluetoothBaudList: return &state.connectionPage.bluetoothBaudBox;
        case ctl::kVatGroupList: return &state.testingPage.vatBox;
        case ctl::kUnitList: return &state.testingPage.unitBox;
        case ctl::kCorrectionTypeList: return &state.testingPage.correctionTypeBox;
        case ctl::kCorrectionModeList: return &state.testingPage.correctionModeBox;
        case ctl::kAdjustmentTypeList: return &state.testingPage.adjustmentTypeBox;
        case ctl::kAdjustmentModeList: return &state.testingPage.adjustmentModeBox;
        default: break;
    }
    return nullptr;
}

RectF dropDownAnchorRect(SettingsWindowState& state, std::int32_t id) {
    // The console lists (50 to 56) open inside the Testing page's clip, where it paints them.
    if (isConsoleDropDown(id)) return state.testingPage.contentRect;
    return state.chrome.content;
}

std::optional<DropDownListGeometry> openListGeometry(SettingsWindowState& state) {
    const std::int32_t id = state.openDropDown;
    if (!isDropDownListControl(id)) return std::nullopt;
    const ControlLayout* box = dropDownLayoutFor(state, id);
    const std::int32_t count = static_cast<std::int32_t>(state.dropDown(id).items.size());
    // A list without a box or without items has no geometry, so mouse handlers treat it as not
    // being under the pointer.
    if (box == nullptr || count <= 0) return std::nullopt;
    return listRowGeometry(box->rect, dropDownAnchorRect(state, id), count, rowHeightForControl(id));
}

// Runs after the choice has been stored in the list's selected value, which it reads back here.
// Callers must write that value first.
void commitDropDownSelection(SettingsWindowModel& model, std::int32_t id) {
    SettingsWindowState& s = model.state;
    const std::int32_t selected = s.dropDown(id).selected;
    switch (id) {
        case ctl::kConnectionTypeList:
            // Only item 1 means Network; every other value, including no selection, falls back to
            // the serial cable.
            s.transportChoice = selected == 1 ? SettingsTransportChoice::Network : SettingsTransportChoice::SerialCable;
            model.markDirty();
            revalidate(model);
            break;
        case ctl::kComPortList:
        // The choice stays in the list itself and is copied into the edited settings when the
        // controls are collected.
        case ctl::kBaudRateList:
            model.markDirty();
            revalidate(model);
            break;
        case ctl::kSuccessActionList:
        case ctl::kFailureActionList:
        case ctl::kLogModeList:
        case ctl::kUnitModeList: model.markDirty(); break;
        case ctl::kQrSizeList:
        case ctl::kPromoOrderList: onFeatureToggle(model, id); break;
        case ctl::kLanguageList:
            s.languageIndex = selected;
            // Written to the edited settings at once, before the new language is applied to the
            // window. The theme case keeps the same order.
            s.editedSettings.uiLanguage = uiLanguageCodeForIndex(selected);
            model.applyLanguage();
            model.markDirty();
            break;
        case ctl::kThemeList:
            s.themeIndex = selected;
            s.editedSettings.uiTheme = static_cast<core::UiTheme>(uiThemeCodeForIndex(selected));
            model.applySettingsTheme();
            model.markDirty();
            break;
        default:
            // The console lists feed the Testing page and are no settings, so nothing is marked as
            // changed.
            if (isConsoleDropDown(id)) applyConsoleDropDown(s, id);
            break;
    }
    model.relayoutPages();
    model.host().invalidate();
}

void dropDownKeyAction(SettingsWindowModel& model, std::int32_t id, DropDownCommand command) {
    SettingsWindowState& s = model.state;
    if (!isDropDownListControl(id)) return;
    DropDownData& list = s.dropDown(id);
    DropDownListState st;
    st.selected = list.selected;
    // A closed list starts from its selected item, because the shared highlight may still belong
    // to another list.
    st.highlighted = s.openDropDown == id ? s.dropDownHighlight : list.selected;
    st.open = s.openDropDown == id;
    st.count = static_cast<std::int32_t>(list.items.size());
    st = applyDropDownCommand(st, command);
    list.selected = st.selected;
    s.dropDownHighlight = st.highlighted;
    // One id stands for the open list, so opening this one closes any other without further work.
    s.openDropDown = st.open ? id : 0;
    // Moving the highlight or opening the list only redraws; the effects of a choice are run when
    // the command commits one.
    if (st.committed) {
        commitDropDownSelection(model, id);
    } else {
        model.relayoutPages();
        model.host().invalidate();
    }
}

// --- mouse -----------------------------------------------------------------

void onMouseMove(SettingsWindowModel& model, float x, float y) {
    SettingsWindowState& s = model.state;
    if (s.selectingWithMouse) onTextInputMouseMove(model, x, y);
    const std::int32_t hovered = model.hitTest(x, y);
    // Repaints only when the pointer reaches a different control, not on every move.
    if (hovered != s.hoveredControl) {
        s.hoveredControl = hovered;
        model.host().invalidate();
    }
}

void onMouseLeave(SettingsWindowModel& model) {
    if (model.state.hoveredControl == 0) return;
    model.state.hoveredControl = 0;
    model.host().invalidate();
}

void onLeftButtonDown(SettingsWindowModel& model, float x, float y, KeyModifiers mods) {
    SettingsWindowState& s = model.state;
    s.keyboardCues = false;
    model.populatePages();
    // A press inside the open list only takes the focus. The row is chosen on release, and
    // controls covered by the list are not hit.
    if (const auto list = openListGeometry(s); list && pointInRect(list->rect, x, y)) {
        s.pressedControl = s.openDropDown;
        s.focusedControl = s.openDropDown;
        model.host().invalidate();
        return;
    }
    const std::int32_t hit = model.hitTest(x, y);
    s.pressedControl = hit;
    if (hit != 0) s.focusedControl = hit;
    // The sale form is read on the press, so the console model has the typed values when the
    // release runs the button's command.
    if (isRegisterTestButton(hit)) s.consoleModel.loadInputs(buildTestingPageTexts(s));
    if (acceptsKeyboardInput(hit)) onTextInputMouseDown(model, hit, x, y, false, mods.shift);
    model.host().invalidate();
}

void onLeftButtonUp(SettingsWindowModel& model, float x, float y) {
    SettingsWindowState& s = model.state;
    if (s.selectingWithMouse) {
        onTextInputMouseMove(model, x, y);
        // Cleared before the capture is released, since the release can itself report a capture
        // change and the drag must already be over by then.
        s.selectingWithMouse = false;
        model.host().releaseMouse();
        s.pressedControl = 0;
        // Ending a selection drag over other controls does not run them; only the register test
        // buttons respond.
        if (const std::int32_t hit = model.hitTest(x, y); isRegisterTestButton(hit)) {
            s.focusedControl = hit;
            model.onControlCommand(hit);
        }
        model.host().invalidate();
        return;
    }
    s.pressedControl = 0;
    model.populatePages();
    const std::int32_t open = s.openDropDown;
    if (isDropDownListControl(open)) {
        if (const auto list = openListGeometry(s)) {
            DropDownData& data = s.dropDown(open);
            const std::int32_t row = listIndexAtPoint(*list, static_cast<std::int32_t>(data.items.size()), x, y);
            // A negative row means the release was outside the rows, and the code below then
            // closes the list without a choice.
            if (row >= 0) {
                DropDownListState st;
                st.selected = data.selected;
                st.highlighted = s.dropDownHighlight;
                st.open = true;
                st.count = static_cast<std::int32_t>(data.items.size());
                st = applyDropDownCommand(st, DropDownCommand::Choose, row);
                data.selected = st.selected;
                s.dropDownHighlight = st.highlighted;
                // The list is closed before the commit, so the relayout and repaint in there
                // already show it closed.
                s.openDropDown = 0;
                commitDropDownSelection(model, open);
                return;
            }
        }
        s.openDropDown = 0;
        const ControlLayout* box = dropDownLayoutFor(s, open);
        model.relayoutPages();
        // Releasing on the list's own box only closes it. Passing the click on as a command as
        // well could open it again.
        if (box != nullptr && pointInRect(box->rect, x, y)) {
            model.host().invalidate();
            return;
        }
        const std::int32_t hit = model.hitTest(x, y);
        // A release on another control closes the list and runs that control in the same click.
        if (hit != 0 && hit != open) model.onControlCommand(hit);
        model.host().invalidate();
        return;
    }
    const std::int32_t hit = model.hitTest(x, y);
    if (hit != 0) model.onControlCommand(hit);
    model.host().invalidate();
}

void onLeftDoubleClick(SettingsWindowModel& model, float x, float y) {
    SettingsWindowState& s = model.state;
    model.populatePages();
    // A double click in an open list only keeps the focus there; the choice is left to the button
    // release that follows.
    if (const auto list = openListGeometry(s); list && pointInRect(list->rect, x, y)) {
        s.focusedControl = s.openDropDown;
        model.host().invalidate();
        return;
    }
    const std::int32_t hit = model.hitTest(x, y);
    if (hit != 0) s.focusedControl = hit;
    if (acceptsKeyboardInput(hit)) onTextInputMouseDown(model, hit, x, y, true, false);
    model.host().invalidate();
}

void onRightButtonDown(SettingsWindowModel& model, float x, float y) {
    SettingsWindowState& s = model.state;
    const std::int32_t hit = model.hitTest(x, y);
    if (!acceptsKeyboardInput(hit) || !s.textFields.has(hit)) return;
    s.focusedControl = hit;
    TextInputState& field = s.textFields[hit];
    // An existing selection is kept, so the menu's Cut and Copy can act on it. Without one the
    // caret moves to the click, which is where a paste will go.
    if (!field.hasSelection()) {
        if (const ControlLayout* layout = fieldLayoutFor(s, hit)) {
            field.clampCaret(textIndexAtPoint(model.measurer(), field, layout->textRect, x, y), false);
        }
    }
    model.host().focusWindow();
    model.host().invalidate();
}

void onMouseWheel(SettingsWindowModel& model, float x, float y, std::int32_t delta) {
    SettingsWindowState& s = model.state;
    // Turning the wheel forward gives a positive delta and moves towards the top, so the step is
    // negative.
    const float step = delta > 0 ? -kWheelStep : kWheelStep;
    // The open editor takes the wheel wherever the pointer is, and the page behind it stays still.
    if (s.advertisingEditorOpen && s.currentPage == 2) {
        onEditorWheel(model, x, y, step);
        return;
    }
    // The page number indexes the scroll arrays below, so one out of range is refused here, not
    // clamped.
    if (s.currentPage < 0 || s.currentPage >= kSettingsPageCount) return;
    const std::size_t page = static_cast<std::size_t>(s.currentPage);
    model.populatePages();
    s.pageScroll[page] = clampScrollOffset(s.pageScroll[page] + step, s.pageContentHeight[page], visiblePageHeight(s));
    model.relayoutPages();
    model.host().invalidate();
}

// Ends the drag when the capture goes elsewhere, so later moves no longer extend the selection. It
// does not release the capture, which is already gone.
void onCaptureChanged(SettingsWindowModel& model) { model.state.selectingWithMouse = false; }

SettingsCursor cursorAt(SettingsWindowModel& model, float x, float y) {
    const std::int32_t hit = model.hitTest(x, y);
    if (hit == ctl::kDeviceCard) return SettingsCursor::IBeam;
    // A disabled field shows the arrow, in line with onTextInputMouseDown, which ignores presses
    // on it. A read-only field keeps the text cursor because its text can still be selected.
    if (isTextInputControl(hit) && model.state.textFields.at(hit).enabled) return SettingsCursor::IBeam;
    return SettingsCursor::Arrow;
}

}  // namespace zlv::settingswin
