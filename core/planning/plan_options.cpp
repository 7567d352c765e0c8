/*
 * Gathers the planning options from the configuration, bringing some numbers into range, and
 * shapes free text into command payloads. Text is fitted in two ways: formatted text has its white
 * space normalised and is counted in UTF-16 units, while a single plain field keeps its spacing
 * and is counted in code points. Both take their limit from freeTextWidth, so a change there
 * reaches both. The optional cut flag is handed down from the payload builders to tell the caller
 * that text was lost.
 */
#include "core/planning/plan_options.h"

#include <charconv>

#include "core/config/register_limits.h"
#include "core/util/text.h"

namespace zlv::core {

namespace {

std::int32_t clampInt(std::int32_t value, std::int32_t low, std::int32_t high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// White space for print texts, fixed here so that both builds agree: the
// ASCII controls TAB to CR, blank, and the Unicode space characters.
bool isPrintSpace(char16_t c) {
    if (c == u' ' || (c >= 0x09 && c <= 0x0D)) return true;
    switch (c) {
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        // The range stops short of U+200B, so a zero-width space counts as text and is kept.
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

std::string trimSpaces(std::string_view text) { return trimAsciiWhitespace(text); }

// An optional sign and digits giving 0, 1 or 2; anything else is 1.
std::int32_t alignmentFromField(std::string_view field) {
    const std::string t = trimSpaces(field);
    std::string_view digits = t;
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a plus. "+2" gives 2 and
    // "-0" gives 0, while "-1" ends outside the accepted values and gives 1.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return 1;
    // Stops a second sign: from_chars would read the rest of "--2" as -2, and the negation below
    // would turn that into 2.
    for (const char c : digits) {
        if (c < '0' || c > '9') return 1;
    }
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || ptr != digits.data() + digits.size()) return 1;
    if (negative) value = -value;
    if (value == 0 || value == 1 || value == 2) return static_cast<std::int32_t>(value);
    return 1;
}

}  // namespace

PrintPlanOptions printPlanOptionsFromConfig(const AppConfig& config) {
    PrintPlanOptions o;
    o.operatorNumber = config.datecsOperatorNo;
    o.operatorPassword =
        config.datecsOperatorPassword.empty() ? std::to_string(config.datecsOperatorNo) : config.datecsOperatorPassword;
    o.tillNumber = config.datecsTillNumber;
    o.defaultDepartment = config.datecsDefaultDepartment;
    o.defaultUnit = config.datecsDefaultUnit;
    o.drawerImpulseMs = config.drawerImpulseMs;
    o.unitSettings = unitSettingsFromConfig(config);
    // Has to follow the assignment of the whole structure, which would otherwise overwrite it.
    o.unitSettings.defaultUnit = o.defaultUnit;
    o.enableCommand350 = config.enableCommand350;
    o.advertisingEnabled = config.advertisingEnabled;
    o.advertisingLineCount = clampInt(config.advertisingLineCount, 1, 10);
    // Padding to ten matches the upper limit of advertisingLineCount, so any index below that
    // count exists. A longer list is not shortened.
    o.advertisingLines = config.advertisingTextLines;
    while (o.advertisingLines.size() < 10) o.advertisingLines.emplace_back();
    o.advertisingQrEnabled = config.advertisingQrEnabled;
    o.advertisingQrData = config.advertisingQrData;
    o.advertisingQrSize = clampInt(config.advertisingQrSize, 3, 10);
    o.advertisingPromoOrder = config.advertisingPromoOrder;
    o.printColumns = effectivePrintColumns(config.printColumns);
    return o;
}

// A width outside the range does not go to the nearest limit: 19 and 81 both give 42. A result
// passed in again comes back unchanged, so callers may hand over a raw or an already adjusted
// count.
std::int32_t effectivePrintColumns(std::int32_t columns) { return (columns >= 20 && columns <= 80) ? columns : 42; }

// A blank is only remembered when white space is met, and written once another character follows.
// That drops white space at both ends and shrinks each inner run to one blank: "  a;;b " becomes
// "a b".
std::u16string normalizePrintText(std::string_view utf8) {
    const std::u16string wide = decodeUtf8(utf8);
    std::u16string out;
    out.reserve(wide.size());
    bool pendingSpace = false;
    for (char16_t c : wide) {
        // Comes before the white space test, so that semicolons merge with the blanks around them.
        if (c == u';') c = u' ';
        if (isPrintSpace(c)) {
            if (!out.empty()) pendingSpace = true;
            continue;
        }
        if (pendingSpace) out.push_back(u' ');
        pendingSpace = false;
        out.push_back(c);
    }
    return out;
}

std::int32_t freeTextWidth(std::int32_t columns) {
    return register_limits::freeTextLength(effectivePrintColumns(columns));
}

// Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls just
// before the first byte of the character that is too many. With width 2, "äbc" is cut at byte 3
// and gives "äb". The result is a view into the caller's text and must not outlive it.
std::string_view freeTextPrefix(std::string_view utf8, std::size_t width) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        if (characters == width) return utf8.substr(0, i);
        ++characters;
    }
    return utf8;
}

std::string fitPrintText(std::string_view utf8, std::int32_t columns, bool* cut) {
    const std::size_t width = static_cast<std::size_t>(freeTextWidth(columns));
    std::u16string text = normalizePrintText(utf8);
    // Measured after normalising, so blanks that were squeezed out do not count as lost text, and
    // before the resize, which would hide the difference.
    if (cut) *cut = text.size() > width;
    if (text.size() > width) {
        // With width 3, "ab" and a character made of a surrogate pair are four units; the third is
        // a first half, so only "ab" is kept.
        std::size_t kept = width;
        // Keep a character whole: never end on the first half of a pair.
        if (kept > 0 && text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF) --kept;
        text.resize(kept);
    }
    return encodeUtf8(text);
}

std::string formattedTextPayload(std::string_view text, bool bold, bool italic, bool high, bool underline,
                                 std::int32_t alignment, std::int32_t columns, bool* cut) {
    const std::string fitted = fitPrintText(text, columns, cut);
    // Returns without any TAB, so a caller can recognise text with nothing to print by the empty
    // payload.
    if (fitted.empty()) return {};
    const auto flag = [](bool on) { return on ? std::string("1\t") : std::string("\t"); };
    const std::int32_t align = (alignment >= 0 && alignment <= 2) ? alignment : 1;
    // "Hi" in bold with alignment 2 becomes Hi, TAB, 1, four TABs, 2, TAB. A TAB in the source
    // text cannot add a field, as normalising has made it a blank.
    std::string payload = fitted;
    payload += '\t';
    payload += flag(bold);
    payload += flag(italic);
    payload += flag(high);
    payload += flag(underline);
    payload += std::to_string(align);
    payload += '\t';
    return payload;
}

std::string fiscalTextPayload(const std::vector<std::string>& fields, std::int32_t columns, bool* cut) {
    return fiscalTextPayload(std::vector<std::string_view>(fields.begin(), fields.end()), columns, cut);
}

std::string fiscalTextPayload(const std::vector<std::string_view>& fields, std::int32_t columns, bool* cut) {
    // Set first because the paths that return an empty payload do not touch it again.
    if (cut) *cut = false;
    // A flag is on only when its field is exactly "1" after trimming; missing fields count as off,
    // and fields after the sixth are ignored.
    if (fields.size() >= 2) {
        const auto isSet = [&](std::size_t i) { return i < fields.size() && trimmedAsciiWhitespace(fields[i]) == "1"; };
        const std::int32_t align = fields.size() >= 6 ? alignmentFromField(fields[5]) : 1;
        return formattedTextPayload(fields[0], isSet(1), isSet(2), isSet(3), isSet(4), align, columns, cut);
    }
    // Unlike the formatted form, a field of blanks alone is not empty here and still gives a
    // payload.
    if (fields.size() == 1 && !fields[0].empty()) {
        const std::string_view text = freeTextPrefix(fields[0], static_cast<std::size_t>(freeTextWidth(columns)));
        if (cut) *cut = text.size() < fields[0].size();
        std::string payload(text);
        payload += '\t';
        return payload;
    }
    return {};
}

void blankControlCharactersInPlace(std::string& text) {
    for (char& c : text) {
        // The cast matters where char is signed: the bytes of a UTF-8 character from 0x80 up would
        // be negative, fall below 0x20 and be blanked.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) c = ' ';
    }
}

std::string blankControlCharacters(std::string_view text) {
    std::string out(text);
    blankControlCharactersInPlace(out);
    return out;
}

}  // namespace zlv::core
