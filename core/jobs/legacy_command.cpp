/*
 * Turns the bytes of a job file into commands that share one string. Control runs from reading
 * through an encoding test and, where needed, conversion to UTF-8, to a loop that cuts the text at
 * LF and classifies each non-blank line by its first characters. A command stores offsets into the
 * shared string, so a line must be a view into that very string when it is parsed. Changing a
 * command's line or payload builds a new string for that command and leaves the others on the old
 * one.
 */
#include "core/jobs/legacy_command.h"

#include <algorithm>
#include <cstring>

#include "core/files/file_bytes.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace zlv::core {

namespace {

bool isJobWhitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// One of these is dropped after a token. CR and LF are missing here because lines are already
// trimmed when the parser looks for a separator.
bool isTokenSeparator(char c) { return c == '\t' || c == ' ' || c == ',' || c == ';'; }

// Case matters: "s" gives Unknown, though the parser still keeps it as the token. For A and Z the
// answer is provisional, since classifyReportCommand decides again from the fields.
LegacyCommandType typeForLetter(char letter) {
    switch (letter) {
        case 'S': return LegacyCommandType::SaleItem;
        case 'T': return LegacyCommandType::Payment;
        case 'C': return LegacyCommandType::DiscountOrSurcharge;
        case 'P': return LegacyCommandType::FiscalText;
        case 'N': return LegacyCommandType::NonFiscalText;
        case 'I': return LegacyCommandType::CashInOut;
        case 'X': return LegacyCommandType::CancelReceipt;
        case 'A': return LegacyCommandType::XReport;
        case 'Z': return LegacyCommandType::ZReport;
        case 'W': return LegacyCommandType::Display;
        case 'O': return LegacyCommandType::OpenDrawer;
        case 'B': return LegacyCommandType::Beep;
        case 'D': return LegacyCommandType::Duplicate;
        case 'Y': return LegacyCommandType::OpenNonFiscal;
        case 'H': return LegacyCommandType::KnownPlaceholderH;
        case 'F': return LegacyCommandType::KnownPlaceholderF;
        default: return LegacyCommandType::Unknown;
    }
}

// Jumps from hit to hit with memchr. A hit lies before end, so hit + 1 is at most end and the
// remaining length cannot wrap. "a;b;" gives 2.
std::size_t countOf(std::string_view text, char c) {
    std::size_t count = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        const void* hit = std::memchr(p, c, static_cast<std::size_t>(end - p));
        if (hit == nullptr) break;
        ++count;
        p = static_cast<const char*>(hit) + 1;
    }
    return count;
}

// Windows-1251 has no shift states: each byte converts on its own, so the
// converter's answer for each of the 256 bytes is asked once and the text
// is then converted by table. ok is false when the converter failed for any
// byte; the text is then converted whole, as before.
struct Cp1251Utf8Table {
    struct Entry {
        // Three bytes are enough: an entry is made from a single UTF-16 unit, and one unit takes
        // at most three bytes in UTF-8.
        char bytes[3] = {};
        unsigned char length = 0;
    };
    bool ok = false;
    Entry entry[256];
};

const Cp1251Utf8Table& cp1251Utf8Table() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. Later calls only read it.
    static const Cp1251Utf8Table table = [] {
        Cp1251Utf8Table t;
        for (int b = 0; b < 256; ++b) {
            bool ok = false;
            const std::u16string wide = cp1251ToUtf16(std::string(1, static_cast<char>(b)), ok);
            // Returning early leaves ok false and the table partly filled, so a caller must test
            // ok before it uses an entry.
            if (!ok || wide.size() != 1) return t;
            const std::string utf8 = encodeUtf8(wide);
            if (utf8.empty() || utf8.size() > sizeof t.entry[b].bytes) return t;
            std::memcpy(t.entry[b].bytes, utf8.data(), utf8.size());
            t.entry[b].length = static_cast<unsigned char>(utf8.size());
        }
        t.ok = true;
        return t;
    }();
    return table;
}

// The text less its header, as stripLegacyHeader describes.
std::string_view withoutLegacyHeader(std::string_view text) {
    // One pass over the header's characters; it ends at the first other one,
    // which must then be the first ";".
    std::size_t i = 0;
    // Without a comma the text is ordinary data: "12;5" stays whole, because its "12" is a field
    // and not a header.
    bool comma = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',') {
            comma = true;
        } else if (!isAsciiDigit(c) && c != ' ' && c != '_') {
            break;
        }
    }
    // The size test must come before text[i] is read. In "1,______,_,__;Milk;2.50" the loop stops
    // at index 13, the ";", and "Milk;2.50" remains. A text that starts with ";" or meets a letter
    // first is returned unchanged.
    if (i == 0 || i == text.size() || text[i] != ';' || !comma) return text;
    return text.substr(i + 1);
}

// The text after a token, as payloadAfterToken describes.
std::string_view afterToken(std::string_view text, std::size_t offset) {
    // An offset at the end means a token with nothing after it. An offset beyond the end would
    // make substr throw, so both give an empty view.
    if (offset >= text.size()) return {};
    std::string_view rest = text.substr(offset);
    // One separator goes, not a run of them, so an empty first field survives: for "S;;5" and
    // offset 1 the result is ";5", whose first field is empty.
    if (!rest.empty() && isTokenSeparator(rest.front())) rest.remove_prefix(1);
    return rest;
}

}  // namespace

std::string textEncodingName(std::int32_t encoding) {
    switch (encoding) {
        case 1: return "Utf8Bom";
        case 2: return "Utf8";
        case 3: return "Cp1251";
        default: return "Unknown";
    }
}

std::string textEncodingName(TextEncoding encoding) { return textEncodingName(static_cast<std::int32_t>(encoding)); }

std::string legacyCommandTypeName(std::int32_t type) {
    // The index is the enum's numeric value, so the order must follow LegacyCommandType exactly. A
    // new type needs its name here and a wider range check below.
    static constexpr const char* kNames[] = {
        "SaleItem",       "Payment",       "DiscountOrSurcharge", "FiscalText",
        "NonFiscalText",  "CashInOut",     "CancelReceipt",       "XReport",
        "ZReport",        "Display",       "OpenDrawer",          "Beep",
        "Duplicate",      "OpenNonFiscal", "KnownPlaceholderH",   "KnownPlaceholderF",
        "PassThrough350",
    };
    if (type < 0 || type > 16) return "Unknown";
    return kNames[type];
}

std::string legacyCommandTypeName(LegacyCommandType type) {
    return legacyCommandTypeName(static_cast<std::int32_t>(type));
}

// The result points into the caller's storage, which the parser relies on when it turns the view
// into an offset. For blank text the first loop runs to the end, the second does nothing and the
// view is empty.
std::string_view trimJobWhitespace(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isJobWhitespace(text[b])) ++b;
    while (e > b && isJobWhitespace(text[e - 1])) --e;
    return text.substr(b, e - b);
}

OperationResult readInputFile(const std::filesystem::path& path, std::string& bytes) {
    switch (readWholeFile(path, bytes)) {
        case FileReadStatus::OpenFailed:
            return OperationResult::failure("INPUT_READ_FAILED", "Failed to open input file for reading",
                                            pathToUtf8(path));
        case FileReadStatus::ReadFailed:
            // A read that broke off may have left part of the file behind; clearing keeps a caller
            // from taking it for the whole.
            bytes.clear();
            return OperationResult::failure("INPUT_READ_FAILED", "Failed to read input file", pathToUtf8(path));
        case FileReadStatus::Ok: break;
    }
    return OperationResult::success("Input file read completed");
}

TextEncoding detectTextEncoding(std::string_view bytes) {
    if (bytes.empty()) return TextEncoding::Unknown;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // This test must come first: EF BB BF is also a well-formed three-byte sequence and would pass
    // below as plain Utf8. With the mark present, the rest of the file is not examined.
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return TextEncoding::Utf8Bom;
    std::size_t i = 0;
    while (i < n) {
        // Job files are mostly ASCII: eight bytes without a high bit at once.
        if (n - i >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p + i, sizeof word);
            // The mask picks the high bit of each of the eight bytes, so the machine's byte order
            // does not matter. If one is set, the code below steps over a single character and the
            // fast test is tried again from there.
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = p[i];
        std::size_t len;
        if (lead < 0x80) {
            len = 1;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            len = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            len = 4;
        } else {
            // Bytes 80..BF cannot start a sequence and F8..FF are not accepted as leads, so one of
            // them here settles the answer for the whole file.
            return TextEncoding::Cp1251;
        }
        // A sequence cut off by the end of the file is not UTF-8. Testing the length first also
        // keeps the loop below from reading past the buffer.
        if (len > n - i) return TextEncoding::Cp1251;
        for (std::size_t k = 1; k < len; ++k) {
            // This is what usually gives Windows-1251 Cyrillic away: in CF F0 the first byte
            // announces a two-byte sequence, but F0 is not a continuation byte.
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return TextEncoding::Cp1251;
        }
        i += len;
    }
    return TextEncoding::Utf8;
}

std::string convertToUtf8(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8Bom:
            // The length is checked but not the mark itself: with Utf8Bom the caller vouches that
            // the first three bytes are EF BB BF.
            if (bytes.size() < 3) return std::string(bytes);
            return std::string(bytes.substr(3));
        case TextEncoding::Utf8: return std::string(bytes);
        // Unknown lands here together with Cp1251, so any non-empty text of undetermined encoding
        // is converted as Windows-1251.
        default: {
            if (bytes.empty()) return std::string();
            const Cp1251Utf8Table& table = cp1251Utf8Table();
            if (!table.ok) {
                bool ok = false;
                const std::u16string wide = cp1251ToUtf16(bytes, ok);
                if (!ok) return std::string(bytes);
                return encodeUtf8(wide);
            }
            // Each input byte gets room for three output bytes. That is the longest entry and also
            // what every table step writes, so even the last step stays inside the buffer: two
            // input bytes give six, and the second write ends at byte six or earlier.
            std::string out(3 * bytes.size(), '\0');
            char* o = out.data();
            const char* in = bytes.data();
            const char* const end = in + bytes.size();
            while (in != end) {
                // ASCII is the same in both: eight such bytes are copied at once.
                if (end - in >= 8) {
                    std::uint64_t word = 0;
                    std::memcpy(&word, in, sizeof word);
                    if ((word & 0x8080808080808080ULL) == 0) {
                        std::memcpy(o, in, sizeof word);
                        o += sizeof word;
                        in += sizeof word;
                        continue;
                    }
                }
                // The cast is needed because char may be signed: byte CF would otherwise become
                // index -49.
                const Cp1251Utf8Table::Entry& e = table.entry[static_cast<unsigned char>(*in++)];
                // A constant three bytes are copied, but o moves on by the real length. Surplus
                // bytes are overwritten by the next step or cut off by the resize at the end.
                std::memcpy(o, e.bytes, sizeof e.bytes);
                o += e.length;
            }
            out.resize(static_cast<std::size_t>(o - out.data()));
            return out;
        }
    }
}

std::vector<std::string_view> semicolonFieldViews(std::string_view text, bool keepRaw) {
    std::vector<std::string_view> fields;
    if (text.empty()) return fields;
    // One more than the number of ";" is an upper bound: "a;b;" reserves three places for two
    // fields, as the trailing ";" opens none.
    fields.reserve(countOf(text, ';') + 1);
    forEachSemicolonField(text, keepRaw, [&fields](std::string_view field) { fields.push_back(field); });
    return fields;
}

std::vector<std::string> splitSemicolonFields(std::string_view text, bool keepRaw) {
    const std::vector<std::string_view> views = semicolonFieldViews(text, keepRaw);
    return std::vector<std::string>(views.begin(), views.end());
}

std::string stripLegacyHeader(std::string_view text) { return std::string(withoutLegacyHeader(text)); }

std::string_view legacyHeaderStripped(std::string_view text) { return withoutLegacyHeader(text); }

std::string payloadAfterToken(std::string_view text, std::size_t offset) {
    return std::string(afterToken(text, offset));
}

// Fields are compared after trimming. For Z a single field "1" anywhere makes it an X report,
// while "01" does not. For A the first field that is just X or Z, in either case, decides: "5;z;X"
// gives ZReport. Without such a field each letter keeps its own default.
LegacyCommandType classifyReportCommand(char letter, std::string_view payload) {
    const std::vector<std::string_view> fields = semicolonFieldViews(payload, false);
    if (letter == 'Z') {
        for (const auto& f : fields) {
            if (f == "1") return LegacyCommandType::XReport;
        }
        return LegacyCommandType::ZReport;
    }
    if (letter == 'A') {
        for (const auto& f : fields) {
            if (f.size() != 1) continue;
            const char c = f[0];
            if (c == 'Z' || c == 'z') return LegacyCommandType::ZReport;
            if (c == 'X' || c == 'x') return LegacyCommandType::XReport;
        }
        return LegacyCommandType::XReport;
    }
    return LegacyCommandType::Unknown;
}

// The parser's way to the positions a command keeps in its text.
struct LegacyCommandAccess {
    // One line of the shared text: line is a view into *text.
    static LegacyCommand parse(const std::shared_ptr<const std::string>& text, std::string_view line, int lineNumber) {
        // The line must lie inside *text, because its position is found by subtracting pointers. A
        // blank line returns early with its number but no text, so both of its views are empty.
        LegacyCommand c;
        c.type = LegacyCommandType::Unknown;
        c.lineNumber = lineNumber;
        const std::string_view t = trimJobWhitespace(line);
        if (t.empty()) return c;
        const std::size_t lineStart = static_cast<std::size_t>(t.data() - text->data());
        c.text_ = text;
        c.lineStart_ = lineStart;
        c.lineSize_ = t.size();
        // Every payload is the end of its line (the whole line for a line
        // without a token).
        const auto payload = [&c, lineStart, t](std::string_view p) {
            // The start is worked out from the size because a token with nothing after it yields a
            // default view whose pointer is null. For a line at offset 10 holding "S,Milk;2",
            // eight characters with a payload of six, the payload starts at 10 + 8 - 6 = 12.
            c.payloadSize_ = p.size();
            c.payloadStart_ = lineStart + t.size() - p.size();
        };

        if (t.size() >= 3 && t.substr(0, 3) == "350") {
            const bool endsThere = t.size() == 3;
            const char fourth = endsThere ? '\0' : t[3];
            // The fourth character must end the token: "350;1" is a pass-through line, while
            // "3501" falls through and becomes Unknown. No header is dropped here;
            // parseLegacyParameters does that when it splits the fields.
            if (endsThere || fourth == '\0' || fourth == '\t' || fourth == '\n' || fourth == '\r' || fourth == ' ' ||
                fourth == ',' || fourth == ';') {
                c.type = LegacyCommandType::PassThrough350;
                c.token = "350";
                payload(afterToken(t, 3));
                return c;
            }
        }
        const char first = t.front();
        if (isAsciiLetter(first)) {
            c.token.assign(1, first);
            c.type = typeForLetter(first);
            // The order matters: the separator after the letter goes first, or a leading "," or
            // ";" would be taken into the header test. "S,1,______,_,__;Milk" becomes
            // "1,______,_,__;Milk" and then "Milk".
            payload(withoutLegacyHeader(afterToken(t, 1)));
            if (c.type == LegacyCommandType::XReport || c.type == LegacyCommandType::ZReport) {
                // This needs the payload already stored, since rawPayload reads it back through c.
                // "Z,1" has the payload "1" and turns into an X report.
                c.type = classifyReportCommand(first, c.rawPayload());
            }
            return c;
        }
        // A digit line or any other: the whole line, type Unknown.
        payload(t);
        return c;
    }

    static void setTexts(LegacyCommand& c, std::string_view line, std::string_view payload) {
        // Built aside first: either text may be a view into the old one.
        auto text = std::make_shared<std::string>();
        std::size_t payloadStart = 0;
        // The size test guards the subtraction, which would wrap for a payload longer than the
        // line. With line "S,Milk;2" and payload "Milk;2" one copy serves both and the payload
        // starts at 2. Payload "Bread;2" is no suffix, so it is appended and starts at 8. An empty
        // payload counts as a suffix.
        if (payload.size() <= line.size() && line.substr(line.size() - payload.size()) == payload) {
            text->assign(line);
            payloadStart = line.size() - payload.size();
        } else {
            text->reserve(line.size() + payload.size());
            text->append(line);
            text->append(payload);
            payloadStart = line.size();
        }
        c.text_ = std::move(text);
        c.lineStart_ = 0;
        c.lineSize_ = line.size();
        c.payloadStart_ = payloadStart;
        c.payloadSize_ = payload.size();
    }

    // Cuts the shared text from offset from on into commands (cleared first).
    static OperationResult parseAll(const std::shared_ptr<const std::string>& shared, std::size_t from,
                                    std::vector<LegacyCommand>& commands) {
        // from must not exceed the text's size, or substr throws. Skipping a prefix does not shift
        // the stored offsets, as parse measures them from the start of the shared string.
        const std::string_view text = std::string_view(*shared).substr(from);
        commands.clear();
        // Room for the usual receipt at once; a text of blank lines alone must
        // not reserve memory for commands it never has.
        commands.reserve(std::min<std::size_t>(countOf(text, '\n') + 1, 1024));
        int lineNumber = 1;
        std::size_t start = 0;
        // When start equals the size there is one more pass for the empty line after a final LF.
        // It then sets start to size + 1, which ends the loop.
        while (start <= text.size()) {
            // Each line ends at its LF or at the end of the text.
            std::size_t p = text.find('\n', start);
            if (p == std::string_view::npos) p = text.size();
            std::size_t end = p;
            // The end > start test keeps an empty line from looking at a character of the line
            // before it.
            if (end > start && text[end - 1] == '\r') --end;
            const std::string_view lineText = text.substr(start, end - start);
            if (!trimJobWhitespace(lineText).empty()) commands.push_back(parse(shared, lineText, lineNumber));
            ++lineNumber;
            start = p + 1;
        }
        return OperationResult::success("Parsed " + std::to_string(commands.size()) + " legacy command(s)");
    }
};

void LegacyCommand::setRawTexts(std::string_view line, std::string_view payload) {
    LegacyCommandAccess::setTexts(*this, line, payload);
}

// The old payload is passed as a view into the text being replaced, which works because setTexts
// copies it before letting go of that text. Type and token are not worked out again from the new
// line.
void LegacyCommand::setRawLine(std::string_view line) { setRawTexts(line, rawPayload()); }

void LegacyCommand::setRawPayload(std::string_view payload) { setRawTexts(rawLine(), payload); }

LegacyCommand makeUnknownLegacyCommand(std::string_view line, int lineNumber) {
    LegacyCommand c;
    c.type = LegacyCommandType::Unknown;
    // Giving the line as its own payload takes the suffix branch, so one copy is stored with the
    // payload at offset 0. Unlike in the parser, the line is not trimmed.
    c.setRawTexts(line, line);
    c.lineNumber = lineNumber;
    return c;
}

LegacyCommand parseLegacyLine(std::string_view line, int lineNumber) {
    const auto text = std::make_shared<const std::string>(trimJobWhitespace(line));
    // The second argument must be *text and not line: offsets are measured inside the new string,
    // and line points elsewhere.
    return LegacyCommandAccess::parse(text, *text, lineNumber);
}

// The text is copied, so the caller's buffer need not outlive the commands. Cutting starts at
// offset 0, so a byte-order mark must have been removed beforehand.
OperationResult parseLegacyCommands(std::string_view text, std::vector<LegacyCommand>& commands) {
    return LegacyCommandAccess::parseAll(std::make_shared<const std::string>(text), 0, commands);
}

OperationResult readAndParseInpFile(const std::filesystem::path& path, LegacyParseResult& result) {
    // Resetting first means that a failed read leaves an empty result and not that of an earlier
    // file.
    result.encoding = TextEncoding::Unknown;
    result.commands.clear();
    std::string bytes;
    OperationResult read = readInputFile(path, bytes);
    if (!read.ok) return read;
    // An empty file is detected as Unknown, takes the default branch below and ends as a success
    // with zero commands.
    result.encoding = detectTextEncoding(bytes);
    // UTF-8 is parsed in the buffer it was read into, which the commands
    // then share; only Windows-1251 needs a converted copy.
    switch (result.encoding) {
        case TextEncoding::Utf8:
            return LegacyCommandAccess::parseAll(std::make_shared<const std::string>(std::move(bytes)), 0,
                                                 result.commands);
        case TextEncoding::Utf8Bom:
            // The mark stays in the buffer and is stepped over, which saves a copy. Detection has
            // confirmed that these three bytes exist.
            return LegacyCommandAccess::parseAll(std::make_shared<const std::string>(std::move(bytes)), 3,
                                                 result.commands);
        default:
            return LegacyCommandAccess::parseAll(
                std::make_shared<const std::string>(convertToUtf8(bytes, result.encoding)), 0, result.commands);
    }
}

std::string commandTokenText(std::string_view token) {
    return token.empty() ? std::string("(empty)") : std::string(token);
}

}  // namespace zlv::core
