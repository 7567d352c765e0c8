/*
 * Edits an IPv4 address held as four digit strings, or as one raw text when the host is not a
 * dotted address. Each edit copies the given state, changes the copy and returns it with flags for
 * handled, changed and focus moved, so the caller must store the new state and move the focus
 * itself. While rawText is set it takes precedence over the octets in composeIpv4Text, so edits
 * that fill octets have to clear it first.
 */
#include "core/settings_controls/ipv4_field.h"

#include <algorithm>

#include "core/util/text.h"

namespace zlv::settingswin {
namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

Ipv4EditResult startResult(const Ipv4FieldState& state) {
    Ipv4EditResult r{state, false, false, false};
    // activeOctet indexes a four-element array, so a value from outside is brought into 0 to 3
    // before any helper uses it.
    r.state.activeOctet = std::clamp(r.state.activeOctet, 0, 3);
    return r;
}

std::string& activeOctet(Ipv4FieldState& s) { return s.octets[static_cast<std::size_t>(s.activeOctet)]; }

void dropRawText(Ipv4EditResult& r) {
    r.state.rawText.clear();
    r.state.octets = {};
    r.state.activeOctet = 0;
    // With replaceOnType set, the digit that follows is written straight into the first octet.
    r.state.replaceOnType = true;
    r.changed = true;
}

void jumpAfterThirdDigit(Ipv4EditResult& r) {
    // The last octet has no successor, so focus stays there. Two digits never jump, even where a
    // third could not fit, as after 99.
    if (activeOctet(r.state).size() == 3 && r.state.activeOctet < 3) {
        ++r.state.activeOctet;
        r.state.replaceOnType = true;
        r.focusMoved = true;
    }
}

}  // namespace

bool canAppendDigit(std::string& octet, char16_t ch) {
    if (!isDigit(ch) || octet.size() >= 3) return false;
    // Checking for digits first means std::stoi below gets one to three digits and can neither
    // throw nor overflow.
    for (char c : octet) {
        if (c < '0' || c > '9') return false;
    }
    std::string candidate = octet + static_cast<char>(ch);
    // With "25" in the octet, 5 gives 255 and is taken, while 6 gives 256 and leaves "25"
    // unchanged.
    if (std::stoi(candidate) > 255) return false;
    octet = std::move(candidate);
    return true;
}

bool isIpv4LikeText(std::string_view text) {
    const std::string trimmed = core::trimAsciiWhitespace(text);
    return std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

Ipv4FieldState ipv4FieldFromText(std::string_view text) {
    Ipv4FieldState state;
    const std::string trimmed = core::trimAsciiWhitespace(text);
    if (trimmed.empty()) return state;
    Ipv4ParseResult parsed = parseIpv4Text(trimmed);
    if (parsed.ok) {
        state.octets = std::move(parsed.octets);
    } else {
        // Text the parser refuses is kept whole, so composeIpv4Text gives it back trimmed but
        // otherwise unaltered.
        state.rawText = trimmed;
    }
    return state;
}

std::string composeIpv4Text(const Ipv4FieldState& state) {
    if (!state.rawText.empty()) return state.rawText;
    if (std::all_of(state.octets.begin(), state.octets.end(), [](const std::string& o) { return o.empty(); }))
        return {};
    return state.octets[0] + "." + state.octets[1] + "." + state.octets[2] + "." + state.octets[3];
}

Ipv4EditResult ipv4TypeCharacter(const Ipv4FieldState& state, char16_t ch) {
    Ipv4EditResult r = startResult(state);
    if (ch == u'.') {
        // An unhandled dot leaves the state alone: raw text has no octets to step through, and
        // after the fourth there is nowhere to go.
        if (!r.state.rawText.empty() || r.state.activeOctet >= 3) return r;
        ++r.state.activeOctet;
        r.state.replaceOnType = true;
        r.handled = true;
        r.focusMoved = true;
        return r;
    }
    if (!isDigit(ch)) return r;
    if (!r.state.rawText.empty()) dropRawText(r);
    std::string& octet = activeOctet(r.state);
    if (r.state.replaceOnType) {
        const std::string digit(1, static_cast<char>(ch));
        // Typing 7 over an octet that is already "7" is handled but not reported as a change.
        if (octet != digit) r.changed = true;
        octet = digit;
        r.state.replaceOnType = false;
        r.handled = true;
    } else if (canAppendDigit(octet, ch)) {
        r.handled = true;
        r.changed = true;
    } else {
        // A refused digit comes back with all flags false.
        return startResult(state);
    }
    jumpAfterThirdDigit(r);
    return r;
}

Ipv4EditResult ipv4DeleteCharacter(const Ipv4FieldState& state) {
    Ipv4EditResult r = startResult(state);
    // The key counts as handled even when nothing is left to erase.
    r.handled = true;
    if (!r.state.rawText.empty()) {
        r.state.rawText.pop_back();
        r.changed = true;
        return r;
    }
    std::string& octet = activeOctet(r.state);
    if (!octet.empty()) {
        // An octet just entered is cleared as a whole; one being typed loses its last digit.
        if (r.state.replaceOnType) {
            octet.clear();
        } else {
            octet.pop_back();
        }
        r.state.replaceOnType = false;
        r.changed = true;
        return r;
    }
    // From an empty octet the key steps back and erases there too: with "168" before it, one press
    // leaves "16" active. Clearing replaceOnType below lets the next digit be appended to that.
    if (r.state.activeOctet > 0) {
        --r.state.activeOctet;
        r.focusMoved = true;
        std::string& previous = activeOctet(r.state);
        if (!previous.empty()) {
            previous.pop_back();
            r.changed = true;
        }
    }
    r.state.replaceOnType = false;
    return r;
}

Ipv4EditResult ipv4PasteText(const Ipv4FieldState& state, std::string_view text) {
    Ipv4EditResult r = startResult(state);
    const std::string trimmed = core::trimAsciiWhitespace(text);
    if (trimmed.empty()) return r;
    Ipv4ParseResult parsed = parseIpv4Text(trimmed);
    if (parsed.ok) {
        const std::string before = composeIpv4Text(state);
        const bool hadRaw = !state.rawText.empty();
        const bool wasLast = r.state.activeOctet == 3;
        r.state.rawText.clear();
        r.state.octets = std::move(parsed.octets);
        r.state.activeOctet = 3;
        r.state.replaceOnType = true;
        r.handled = true;
        // Replacing raw text counts as a change even if the composed text is the same. The old
        // text was taken above, before the octets were overwritten.
        r.changed = before != parsed.normalized || hadRaw;
        r.focusMoved = !wasLast;
        return r;
    }
    // Anything else, such as a host name, is left unhandled and the state stays as it was.
    if (!std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) return r;
    if (!r.state.rawText.empty()) dropRawText(r);
    for (char c : trimmed) {
        std::string& octet = activeOctet(r.state);
        // The flag is set again after each jump, so "192168" pasted into the first octet fills 192
        // and 168 and moves to the third. Old digits in those octets are dropped.
        if (r.state.replaceOnType) {
            if (!octet.empty()) r.changed = true;
            octet.clear();
            r.state.replaceOnType = false;
        }
        // Pasting stops at the first digit that does not fit and keeps what came before: "256"
        // leaves "25".
        if (!canAppendDigit(octet, static_cast<char16_t>(c))) break;
        r.handled = true;
        r.changed = true;
        const std::int32_t before = r.state.activeOctet;
        jumpAfterThirdDigit(r);
        // octet still refers to the field that took the digit, even if the jump moved activeOctet
        // on.
        if (before == 3 && octet.size() == 3) break;  // the last octet is full
    }
    return r;
}

bool isIpv4OctetControl(bool octetsShown, std::int32_t id) {
    if (id >= kFirstOctetControl && id < kFirstOctetControl + 4) return true;
    return id == 67 && !octetsShown;
}

}  // namespace zlv::settingswin
