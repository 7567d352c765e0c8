/*
 * Builds result file names from a job file's name and, on request, a timestamp expanded from a
 * pattern. makeOutputNameParts does the work and makeOutputFileName joins its two parts; neither
 * limits the length. That is left to fitFileName, which shortens the stem and keeps the tail
 * whole, so the parts exist separately for callers that must protect the timestamp.
 */
#include "core/files/output_name.h"

#include <chrono>

#include "core/util/path.h"

namespace zlv::core {

namespace {

// The width counts digits only and never cuts: -5 at width 2 gives "-05", 12345 at width 4 stays
// "12345".
void appendPadded(std::string& out, std::int64_t value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out += '-';
    for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
    out += digits;
}

// pos must not exceed text.size(), or substr throws. Near the end substr returns fewer characters,
// which simply compare unequal.
bool startsWithAt(std::string_view text, std::size_t pos, std::string_view token) {
    return text.substr(pos, token.size()) == token;
}

std::int64_t ticksNow(const Clock& clock) {
    using namespace std::chrono;
    const auto since = clock.now().time_since_epoch();
    return duration_cast<nanoseconds>(since).count() / 100;
}

}  // namespace

std::string formatUnsigned(std::uint64_t value) { return std::to_string(value); }

std::optional<char> forbiddenFileNameCharacter(std::string_view text) {
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) return c;
    }
    return std::nullopt;
}

std::string describeFileNameCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return "a control character";
    return std::string("'") + c + "'";
}

std::optional<std::size_t> findExtensionDot(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto pos = text.rfind('.');
    if (pos == std::string_view::npos) return std::nullopt;
    return pos;
}

std::string normalizeExtension(std::string_view extension) {
    if (extension.empty() || extension.front() == '.') return std::string(extension);
    std::string out;
    out.reserve(extension.size() + 1);
    out += '.';
    out.append(extension);
    return out;
}

std::string formatDateTimePattern(std::int64_t ticksSince1970, std::string_view pattern, const Clock& clock) {
    using namespace std::chrono;
    // Ticks split into whole seconds and the rest: 1,234,567,890 ticks give 123 seconds and
    // 123,456 - 123,000 = 456 milliseconds.
    const std::int64_t seconds = ticksSince1970 / 10'000'000;
    const std::int64_t millis = ticksSince1970 / 10'000 - 1000 * seconds;
    const CivilTime local =
        clock.toLocal(system_clock::time_point{duration_cast<system_clock::duration>(std::chrono::seconds{seconds})});

    std::string out;
    out.reserve(pattern.size() + 8);
    std::size_t i = 0;
    // Tokens are taken greedily from the left: "MMM" gives the month and a literal "M", and "yyy"
    // is copied as it is. Only the pattern is scanned, not the digits written.
    while (i < pattern.size()) {
        if (startsWithAt(pattern, i, "yyyy")) {
            appendPadded(out, local.year, 4);
            i += 4;
        } else if (startsWithAt(pattern, i, "MM")) {
            appendPadded(out, local.month, 2);
            i += 2;
        } else if (startsWithAt(pattern, i, "dd")) {
            appendPadded(out, local.day, 2);
            i += 2;
        } else if (startsWithAt(pattern, i, "HH")) {
            appendPadded(out, local.hour, 2);
            i += 2;
        } else if (startsWithAt(pattern, i, "mm")) {
            appendPadded(out, local.minute, 2);
            i += 2;
        } else if (startsWithAt(pattern, i, "ss")) {
            appendPadded(out, local.second, 2);
            i += 2;
        } else if (startsWithAt(pattern, i, "fff")) {
            appendPadded(out, millis, 3);
            i += 3;
        } else {
            out += pattern[i];
            ++i;
        }
    }
    return out;
}

OutputNameParts makeOutputNameParts(const OutputNameRequest& request) {
    OutputNameParts parts;
    const std::string& name = request.inputFileName;
    const auto dot = findExtensionDot(name);
    // A leading dot does not start an extension, as the stem would then be empty: ".job" stays
    // ".job", while "a.b.txt" gives "a.b".
    parts.stem = (!dot || *dot == 0) ? name : name.substr(0, *dot);
    if (!request.appendDateTimeToOutput) return parts;
    const Clock& clock = request.clock ? *request.clock : systemClock();
    parts.dateTime = "_" + formatDateTimePattern(ticksNow(clock), request.outputDateTimeFormat, clock);
    return parts;
}

std::string makeOutputFileName(const OutputNameRequest& request) {
    OutputNameParts parts = makeOutputNameParts(request);
    return parts.stem + parts.dateTime;
}

// The length is measured again after each dropped character, because bytes and native units can
// differ. With one-byte characters, a stem of 254 and the tail ".out" make 258, so three are
// dropped. A tail too long by itself is returned unshortened once the stem is empty.
std::string fitFileName(std::string_view stem, std::string_view tail) {
    std::string kept(stem);
    for (;;) {
        std::string name = kept + std::string(tail);
        if (kept.empty() || utf8ToPath(name).native().size() <= kFileNameLimit) return name;
        // Drop the last character (its continuation bytes and its lead byte).
        std::size_t end = kept.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) --end;
        // end now sits on the lead byte: for the bytes 61 C3 A9 it moves from 2 to 1, and only 61
        // is kept.
        kept.resize(end);
    }
}

}  // namespace zlv::core
