/*
 * Computes the rectangles, texts and enabled flags of the connection page from its inputs and a
 * text measurer. layoutConnectionPage moves a cursor y downward: connection type, then the rows of
 * the chosen transport, then buttons, status line and device card, each placed from the one above.
 * The helpers size controls from measured text, some over all three languages so that the size
 * does not depend on the current one. octetFieldAtPoint later uses the finished record to map a
 * point to an address field.
 */
#include "core/settings_window/connection_page_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/shell/connection_test.h"
#include "core/util/ipv4.h"
#include "core/util/text.h"
#include "core/settings_controls/ipv4_field.h"
#include "core/settings_window/control_ids.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {

namespace {

constexpr const char* kLanguages[] = {"ru", "ro", "en"};
constexpr ui::UiTextId kCardStatusTexts[] = {195, 118, 196, 121, 120, 198, 119};

ControlLayout control(std::int32_t id, ControlKind kind, RectF rect) {
    ControlLayout c;
    c.id = id;
    c.kind = kind;
    c.rect = rect;
    return c;
}

// A button keeps 12 DIP either side of its label, measured bold as drawn.
float buttonWidth(std::u16string_view label, const SettingsTextMeasurer& m) {
    // A label 60 wide gives 84; a label narrower than 4 is raised to the minimum of 28.
    return std::max(m.semiboldTextWidth(label) + 24, 28.0f);
}

// The four octet texts of a host shown in octet form.
std::array<std::string, 4> octetTexts(const std::string& host) {
    std::array<std::string, 4> parts;
    const core::Ipv4ParseResult parsed = core::parseIpv4Text(host);
    // The manual split below serves addresses that do not parse, such as half-typed ones.
    if (parsed.ok) return parsed.octets;
    const std::string trimmed = core::trimAsciiWhitespace(host);
    std::size_t start = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = trimmed.find('.', start);
        if (dot == std::string::npos) {
            // With no further dot the remainder fills this field and the later ones stay empty:
            // "192.168" gives "192", "168" and two empty texts. After a trailing dot start equals
            // the length, which substr accepts and answers with an empty string.
            parts[i] = trimmed.substr(start);
            return parts;
        }
        parts[i] = trimmed.substr(start, dot - start);
        start = dot + 1;
    }
    // The fourth field takes everything behind the third dot, further dots included.
    parts[3] = trimmed.substr(start);
    return parts;
}

}  // namespace

ControlLayout makeTextFieldLayout(std::int32_t id, float left, float top, float right, std::u16string text) {
    ControlLayout c = control(id, ControlKind::TextField, {left, top, right, top + 32});
    // The text sits 8 in from the sides and 4 from top and bottom, so a field at top 100 ends at
    // 132 and its text runs from 104 to 128.
    c.textRect = {left + 8, top + 4, right - 8, top + 28};
    c.valueText = std::move(text);
    c.isTextField = true;
    return c;
}

float measureConnectionTypeNames(std::string_view language, const SettingsTextMeasurer& m) {
    float widest = 0;
    auto consider = [&](std::string_view lang) {
        for (const ui::UiTextId id : {553, 554, 555}) widest = std::max(widest, m.textWidth(ui::uiText(id, lang)));
    };
    // An empty language means the widest name over all three languages.
    if (language.empty()) {
        for (const char* lang : kLanguages) consider(lang);
    } else {
        consider(language);
    }
    return widest;
}

// Shortens from the middle or front and favours the end of the text: the longest fitting tail is
// found first, then the beginning gets whatever room is left. With characters 10 wide, dots 30
// wide and a width of 75, "ABCDEFGHIJ" keeps the 4-character tail (70); the remaining 5.5 holds no
// further character, so the result is "...GHIJ".
std::u16string elideToWidth(std::u16string_view text, float width, const SettingsTextMeasurer& m) {
    // The half unit of tolerance absorbs rounding in the measurer and is used in each comparison
    // below. Widths under 8 return the text uncut.
    if (text.empty() || width < 8 || m.textWidth(text) <= width + 0.5f) return std::u16string(text);
    const std::u16string dots = u"...";
    const float e = m.textWidth(dots);
    if (width + 0.5f < e) return dots;
    // The longest tail s with width(s) + E <= width + 0.5.
    std::size_t lo = 0, hi = text.size();
    while (lo < hi) {
        // Rounding up is what ends the loop: with lo 3 and hi 4, rounding down would give 3 again
        // and lo = mid would make no progress. The search relies on a longer tail never measuring
        // narrower than a shorter one.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (m.textWidth(text.substr(text.size() - mid)) + e <= width + 0.5f) lo = mid;
        else
            hi = mid - 1;
    }
    const std::u16string_view tail = text.substr(text.size() - lo);
    const float room = width - e - m.textWidth(tail) + 0.5f;
    // The head is searched in the part before the tail, so no character can appear on both sides
    // of the dots.
    const std::u16string_view before = text.substr(0, text.size() - lo);
    std::size_t plo = 0, phi = before.size();
    while (plo < phi) {
        const std::size_t mid = (plo + phi + 1) / 2;
        if (m.textWidth(before.substr(0, mid)) <= room) plo = mid;
        else
            phi = mid - 1;
    }
    return std::u16string(before.substr(0, plo)) + dots + std::u16string(tail);
}

std::u16string fitComPortLabel(std::u16string_view text, float width, const SettingsTextMeasurer& m) {
    if (text.empty() || width < 8 || m.textWidth(text) <= width + 0.5f) return std::u16string(text);
    const std::size_t close = text.find(u']');
    if (!text.empty() && text.front() == u'[' && close != std::u16string_view::npos) {
        const std::u16string_view head = text.substr(0, close + 1);
        const float headWidth = m.textWidth(head);
        // The bracketed port name is never cut, even when it alone is wider than the room; the
        // description after it is what gets shortened.
        if (headWidth > width + 0.5f) return std::u16string(head);
        const std::u16string_view rest = text.substr(close + 1);
        if (rest.empty()) return std::u16string(head);
        return std::u16string(head) + elideToWidth(rest, width - headWidth, m);
    }
    return elideToWidth(text, width, m);
}

// Takes the widest of the status texts in three languages and some sample device lines, so the
// card keeps its width whatever it currently shows. The added 16 is the 8 on either side of the
// text rectangle.
float deviceCardWidth(const SettingsTextMeasurer& m) {
    float widest = 0;
    auto consider = [&](std::u16string_view t) { widest = std::max(widest, m.textWidth(t)); };
    for (const char* lang : kLanguages) {
        for (const ui::UiTextId id : kCardStatusTexts) consider(ui::uiText(id, lang));
        consider(u"COM99 " + ui::uiText(197, lang));
    }
    consider(u"DATECS DP-25X");
    consider(u"COM99 \u00b7 115200");
    consider(core::utf8ToWide(shell::deviceIdentityLabel("DP-05L", "12345678")));
    return 16 + widest;
}

// Uses the tallest of the current text and every status text in three languages, so a change of
// status does not make the card jump. The added 8 is the inset of 4 above and below: a text that
// wraps to 48 gives 56, and nothing goes under 32.
float deviceCardHeight(float width, std::u16string_view cardText, const SettingsTextMeasurer& m) {
    const float w = std::max(width - 16, 40.0f);
    float h = 32;
    if (!cardText.empty()) h = std::max(32.0f, m.wrappedTextHeight(cardText, w) + 8);
    for (const char* lang : kLanguages) {
        for (const ui::UiTextId id : kCardStatusTexts)
            h = std::max(h, m.wrappedTextHeight(ui::uiText(id, lang), w) + 8);
    }
    return h;
}

namespace {

// Whether a status line beside the buttons would be cut into pieces: a word
// wider than the room left, or more than two lines.
bool besideButtonsGarbles(std::u16string_view text, float room, const SettingsTextMeasurer& m) {
    if (room <= 1) return true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(u" \n", start);
        if (end == std::u16string_view::npos) end = text.size();
        // Two separators in a row give an empty word, which the first condition skips.
        if (end > start && m.textWidth(text.substr(start, end - start)) > room) return true;
        start = end + 1;
    }
    // One letter in a very wide box yields the height of a single line.
    const float line = m.wrappedTextHeight(u"M", 1000);
    return m.wrappedTextHeight(text, room) > 2 * line + 1;
}

}  // namespace

ConnectionPageLayout layoutConnectionPage(const ConnectionPageInputs& in, const SettingsTextMeasurer& m) {
    ConnectionPageLayout p;
    const std::string& lang = in.language;
    p.isSerial = in.choice == SettingsTransportChoice::SerialCable;
    p.isNetwork = in.choice == SettingsTransportChoice::Network;
    p.isBluetooth = in.choice == SettingsTransportChoice::Bluetooth;
    p.titleText = ui::uiText(176, lang);
    p.subtitleText = ui::uiText(186, lang);
    p.connectionTypeLabel = ui::uiText(187, lang);
    p.comPortLabel = ui::uiText(30, lang);
    p.baudRateLabel = ui::uiText(149, lang);
    p.hostLabel = ui::uiText(557, lang);
    p.bluetoothDeviceLabel = ui::uiText(560, lang);
    p.bluetoothBaudLabel = ui::uiText(561, lang);
    p.refreshText = ui::uiText(202, lang);
    p.checkText = ui::uiText(624, lang);
    p.diagnosticsText = ui::uiText(625, lang);
    p.statusText = in.statusText;

    const float L = in.area.left, T = in.area.top, R = in.area.right;
    const float rc = R - 16;
    p.labelX = L + 16;
    p.labelWidth = 124;
    const float controlX = L + 16 + 124 + 8;
    // Scroll is subtracted once here and everything below derives from y, so the whole page moves
    // together. contentHeight adds it back at the end.
    float y = T + 74 - in.scroll;

    p.connectionTypeBox = control(ctl::kConnectionTypeList, ControlKind::DropDown,
                                  {controlX, y, controlX + measureConnectionTypeNames(lang, m) + 44, y + 32});
    p.connectionTypeBox.valueText = in.selectedTexts[0];
    y += 38;

    if (p.isSerial) {
        // A long sample name fixes the wanted width, so the list does not change size with the
        // ports found. Of the 44 added, the text rectangle below takes 8 on the left and 28 on the
        // right.
        const float listWidth = m.textWidth(u"[COM99] Silicon Labs CP210x USB to UART Bridge (USB)") + 44;
        const float refreshWidth = buttonWidth(p.refreshText, m);
        // The helper's label slot holds the list and its field slot holds the refresh button.
        const LabelFieldRow row = layoutLabelFieldRow(controlX, rc, y, 32, listWidth, refreshWidth, 8);
        p.comPortBox = control(ctl::kComPortList, ControlKind::DropDown, row.label);
        p.comPortBox.textRect = {row.label.left + 8, row.label.top + 4, row.label.right - 28, row.label.bottom - 4};
        p.comPortBox.valueText = in.selectedTexts[1];
        p.refreshComButton =
            control(ctl::kRefreshComPorts, ControlKind::Button,
                    {row.field.left, row.field.top + 2, row.field.left + refreshWidth, row.field.top + 30});
        p.refreshComButton.label = p.refreshText;
        // The lower of the two bottoms is used, so the speed list clears both wherever the helper
        // put them.
        const float baudTop = std::max(row.label.bottom, row.field.bottom) + 6;
        p.baudRateBox = control(ctl::kBaudRateList, ControlKind::DropDown,
                                {controlX, baudTop, controlX + m.textWidth(u"115200") + 44, baudTop + 32});
        p.baudRateBox.valueText = in.selectedTexts[2];
        y = baudTop + 38;
    } else if (p.isNetwork) {
        const float portWidth = m.textWidth(u"65535") + 16;
        const float colon = m.textWidth(u":");
        // The row is worked out from the right edge back. With rc 600, a port field of 56 and a
        // colon of 4, the host ends at 524, the colon spans 532 to 536 and the port 544 to 600.
        const float a = rc - portWidth - 16 - colon;
        p.hostField = makeTextFieldLayout(ctl::kHostField, controlX, y, a, core::utf8ToWide(in.hostText));
        p.octetMode = isIpv4LikeText(in.hostText);
        if (p.octetMode) {
            const std::array<std::string, 4> octets = octetTexts(in.hostText);
            const float d = m.textWidth(u".");
            // Three gaps, each a dot with 4 on either side, are taken off before dividing by four.
            // From 160 to 524 with a dot of 4 this is (364 - 36) / 4 = 82, so the fields start at
            // 160, 254, 348 and 442.
            const float w = std::max(28.0f, (a - controlX - 3 * (d + 8)) / 4);
            for (std::int32_t i = 0; i < 4; ++i) {
                const float left = controlX + static_cast<float>(i) * (w + d + 8);
                // The last field ends exactly at the host's right edge, so rounding in the
                // division leaves no gap.
                const float right = i == 3 ? a : left + w;
                ControlLayout& o = p.octetFields[static_cast<std::size_t>(i)];
                // The four field ids must stay consecutive; octetFieldAtPoint counts on it as
                // well.
                o = makeTextFieldLayout(ctl::kOctetField0 + i, left, y, right,
                                        core::utf8ToWide(octets[static_cast<std::size_t>(i)]));
                if (i < 3) p.dotRects[static_cast<std::size_t>(i)] = {right + 4, y, right + 4 + d, y + 32};
            }
        }
        p.colonRect = {a + 8, y, a + 8 + colon, y + 32};
        p.portField =
            makeTextFieldLayout(ctl::kTcpPortField, a + 8 + colon + 8, y, a + 8 + colon + 8 + portWidth, in.portText);
        y += 38;
    } else if (p.isBluetooth) {
        // The refresh button is 96 wide, or as wide as its label needs.
        const float buttonWidth = std::max(96.0f, m.semiboldTextWidth(p.refreshText) + 24);
        const float listRight = rc - buttonWidth - 8;
        p.bluetoothDeviceBox =
            control(ctl::kBluetoothDeviceList, ControlKind::DropDown, {controlX, y, listRight, y + 32});
        p.bluetoothDeviceBox.valueText = in.selectedTexts[3];
        // The Bluetooth controls are laid out but disabled, in line with connectionChecksAllowed,
        // which refuses this choice.
        p.bluetoothDeviceBox.enabled = false;
        p.refreshBluetoothButton = control(ctl::kRefreshBluetooth, ControlKind::Button,
                                           {listRight + 8, y + 2, listRight + 8 + buttonWidth, y + 30});
        p.refreshBluetoothButton.label = p.refreshText;
        p.refreshBluetoothButton.enabled = false;
        p.bluetoothBaudBox =
            control(ctl::kBluetoothBaudList, ControlKind::DropDown, {controlX, y + 38, listRight, y + 70});
        p.bluetoothBaudBox.valueText = in.selectedTexts[4];
        p.bluetoothBaudBox.enabled = false;
        y += 76;
    }

    float x = controlX;
    p.checkButton =
        control(ctl::kCheckRegister, ControlKind::Button, {x, y + 2, x + buttonWidth(p.checkText, m), y + 30});
    p.checkButton.label = p.checkText;
    p.checkButton.enabled = in.checksAllowed;
    x = p.checkButton.rect.right + 8;
    // An empty label leaves the button's record at its defaults, and the status line then follows
    // the check button.
    if (!p.diagnosticsText.empty()) {
        const float width = buttonWidth(p.diagnosticsText, m);
        if (x + width > rc) {
            // No room beside the check button: the row under it.
            y += 36;
            x = controlX;
        }
        p.diagnosticsButton = control(ctl::kDiagnostics, ControlKind::Button, {x, y + 2, x + width, y + 30});
        p.diagnosticsButton.label = p.diagnosticsText;
        p.diagnosticsButton.enabled = in.checksAllowed;
        x = p.diagnosticsButton.rect.right + 8;
    }
    float h = 32;
    float statusTop = y;
    // x is now just right of the last button, so this measures the room that is really left on
    // that row.
    if (!p.statusText.empty() && besideButtonsGarbles(p.statusText, rc - x, m)) {
        // Too narrow beside the buttons: the line takes the full width under them.
        x = controlX;
        statusTop = y + 38;
    }
    // The height is measured after x is final, because the available width decides how the text
    // wraps.
    if (!p.statusText.empty() && rc - x > 1) h = std::max(32.0f, m.wrappedTextHeight(p.statusText, rc - x));
    p.statusRect = {x, statusTop, rc, statusTop + h};

    // A one-line status of 32 puts the card 38 lower; a status 50 high puts it 56 lower.
    const float cardTop = statusTop + std::max(h + 6, 38.0f);
    const float cardWidth = std::min(deviceCardWidth(m), std::max(rc - controlX, 0.0f));
    // The height must follow the clipped width, since a narrower card wraps its text into more
    // lines.
    const float cardHeight = deviceCardHeight(cardWidth, in.cardText, m);
    p.deviceCard = control(ctl::kDeviceCard, ControlKind::TextField,
                           {controlX, cardTop, controlX + cardWidth, cardTop + cardHeight});
    p.deviceCard.textRect = {controlX + 8, cardTop + 4, controlX + cardWidth - 8, cardTop + cardHeight - 4};
    p.deviceCard.valueText = in.cardText;
    p.deviceCard.isTextField = true;
    // Adding scroll cancels the shift made at the top, so the height does not depend on the scroll
    // position: a bottom of 400 unscrolled, or 370 scrolled by 30, both give 424 when the area
    // starts at 0.
    p.contentHeight = p.deviceCard.rect.bottom + in.scroll - T + 24;
    return p;
}

std::int32_t octetFieldAtPoint(const ConnectionPageLayout& page, float x, float y) {
    if (!page.isNetwork || !page.octetMode) return 0;
    for (const ControlLayout& o : page.octetFields) {
        if (o.rect.contains(x, y)) return o.id;
    }
    // A point on a dot or in a gap is still inside the host rectangle and goes to the horizontally
    // nearest field; outside it the answer is 0.
    if (!page.hostField.rect.contains(x, y)) return 0;
    std::array<float, 4> d{};
    for (std::size_t i = 0; i < 4; ++i) {
        const RectF& r = page.octetFields[i].rect;
        d[i] = x < r.left ? r.left - x : (x > r.right ? x - r.right : 0);
    }
    // The strict comparisons send ties to the lower field: between a field ending at 242 and one
    // starting at 254, x = 248 is 6 from both and picks the left one.
    if (d[3] < d[0] && d[3] < d[1] && d[3] < d[2]) return ctl::kOctetField3;
    if (d[2] < d[0] && d[2] < d[1]) return ctl::kOctetField0 + 2;
    if (d[1] < d[0]) return ctl::kOctetField0 + 1;
    return ctl::kOctetField0;
}

std::u16string connectionStatusText(bool checkRunning, SettingsTransportChoice choice, bool processingArmed,
                                    bool processingStarting, bool hostIsRawText, std::string_view language) {
    // The order is the priority: a running check hides every other message, and the hint about the
    // host text appears when nothing else applies. An empty result leaves the status line blank.
    if (checkRunning) return ui::uiText(227, language);
    if (choice == SettingsTransportChoice::Bluetooth) return ui::uiText(556, language);
    if (processingArmed) return ui::uiText(199, language);
    if (processingStarting) return ui::uiText(227, language);
    if (choice == SettingsTransportChoice::Network && hostIsRawText) return ui::uiText(263, language);
    return {};
}

bool connectionChecksAllowed(SettingsTransportChoice choice, bool processingArmed, bool processingStarting,
                             bool checkRunning) {
    return (choice == SettingsTransportChoice::SerialCable || choice == SettingsTransportChoice::Network) &&
           !processingArmed && !processingStarting && !checkRunning;
}

}  // namespace zlv::settingswin
