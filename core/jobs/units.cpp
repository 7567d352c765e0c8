/*
 * Separates an item name from the unit written after a marker and picks the unit to print.
 * splitItemUnit does the work on views: it looks for the markers in a fixed order, trims both
 * parts, then applies the rule of the configured mode. parseItemUnit copies that result into
 * strings of its own, for callers that cannot keep the name and settings alive. A blank outcome
 * ends as "_" whatever the mode.
 */
#include "core/jobs/units.h"

#include "core/util/text.h"

namespace zlv::core {

namespace {

bool isSpaceCharacter(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
// Bytes of the form 10xxxxxx continue a UTF-8 character; they do not start one.
bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Compared as signed 64-bit values, so a negative limit makes every text too long instead of
// turning into a huge unsigned number. A limit of 0 rejects any non-empty text, whereas
// truncatedUnit takes 0 as no limit.
bool longerThan(std::string_view text, std::int32_t maxLength) {
    return static_cast<long long>(text.size()) > static_cast<long long>(maxLength);
}

std::string_view trimmedSpaceCharacters(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isSpaceCharacter(text[b])) ++b;
    while (e > b && isSpaceCharacter(text[e - 1])) --e;
    return text.substr(b, e - b);
}

}  // namespace

std::string trimSpaceCharacters(std::string_view text) { return std::string(trimmedSpaceCharacters(text)); }

// truncateUnit as a view into text.
std::string_view truncatedUnit(std::string_view text, int n) {
    // The sign is tested first, so the cast only sees positive numbers. Past this line the cut
    // lies inside the text, which keeps text[cut] in range.
    if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) return text;
    std::size_t cut = static_cast<std::size_t>(n);
    // Never leave half a character: step back to the start of the character
    // that the cut would split.
    while (cut > 0 && isUtf8Continuation(text[cut])) --cut;
    // "m²" is the bytes 6D C2 B2: with n = 2 the cut moves back from B2 to C2 and leaves "m". If
    // the first character alone does not fit, the result is empty.
    return text.substr(0, cut);
}

std::string truncateUnit(std::string_view text, int n) { return std::string(truncatedUnit(text, n)); }

std::string unitOrPlaceholder(std::string_view text) {
    if (trimmedSpaceCharacters(text).empty()) return "_";
    return std::string(text);
}

MarkerSplit splitAtUnitMarker(std::string_view text, std::string_view marker) {
    MarkerSplit split;
    // An empty marker would match at position 0 of any text, so it counts as not found.
    const std::size_t at = marker.empty() ? std::string_view::npos : text.find(marker);
    if (at == std::string_view::npos) {
        split.before = std::string(text);
        return split;
    }
    split.found = true;
    // Only the part before the marker is trimmed; the part after it, and a text without a marker,
    // keep their spaces.
    split.before = trimSpaceCharacters(text.substr(0, at));
    split.after = std::string(text.substr(at + marker.size()));
    return split;
}

UnitParseResult parseItemUnit(std::string_view name, const UnitSettings& settings) {
    const ItemUnitSplit split = splitItemUnit(name, settings);
    UnitParseResult r;
    r.originalName = std::string(name);
    r.cleanName = std::string(split.cleanName);
    r.extractedUnit = std::string(split.extractedUnit);
    r.finalUnit = std::string(split.finalUnit);
    r.unitMode = split.unitMode;
    if (!split.warning.empty()) r.warnings.emplace_back(split.warning);
    return r;
}

ItemUnitSplit splitItemUnit(std::string_view name, const UnitSettings& settings) {
    ItemUnitSplit r;
    r.unitMode = settings.mode;

    // The first marker found splits the name, as splitAtUnitMarker would.
    bool found = false;
    std::string_view before = name;
    std::string_view after;
    // Priority goes by the order of the calls, not by position in the name. With the marker "#",
    // "Tea~unit~kg#pcs" splits at "#" and keeps "Tea~unit~kg" as the name.
    auto tryMarker = [&](std::string_view marker) {
        if (found || marker.empty()) return;
        const std::size_t at = name.find(marker);
        if (at == std::string_view::npos) return;
        found = true;
        before = trimmedSpaceCharacters(name.substr(0, at));
        after = name.substr(at + marker.size());
    };
    tryMarker(settings.unitMarker);
    if (settings.unitMarker != "~unit~") tryMarker("~unit~");
    tryMarker("\\u");

    // A name that starts with its marker has nothing before it, so the whole name stays, marker
    // included: "~unit~kg" keeps that text as clean name and still yields the unit "kg".
    r.cleanName = before.empty() ? name : before;
    r.extractedUnit = trimmedSpaceCharacters(after);

    const std::string_view defaultUnit = settings.defaultUnit;
    // Takes the default at full length, without the cut to maxLength; a blank default becomes "_"
    // at the end of the function.
    auto markerMissing = [&]() {
        r.finalUnit = defaultUnit;
        if (!trimmedSpaceCharacters(defaultUnit).empty()) {
            r.warning = "unit marker missing; using defaultUnit";
        } else {
            r.warning = "unit marker missing; using legacy placeholder _";
        }
    };

    switch (settings.mode) {
        case UnitMode::Olvetra:
            // An over-long unit is replaced, not shortened: with maxLength 3, "buc" is kept and
            // "bucata" gives the default and a warning.
            if (found && !r.extractedUnit.empty() && !longerThan(r.extractedUnit, settings.maxLength)) {
                r.finalUnit = r.extractedUnit;
            } else if (found) {
                r.finalUnit = defaultUnit;
                r.warning = "extracted unit invalid or empty; using defaultUnit";
            } else {
                markerMissing();
            }
            break;
        // The marker still shortens the clean name here, but its unit is ignored and no warning is
        // set.
        case UnitMode::Default: r.finalUnit = defaultUnit; break;
        case UnitMode::Zelvane:
            if (found) {
                // Works on a copy of the view, so extractedUnit still shows what the name held.
                // "(PCS.)" is stripped to "PCS" and becomes "pcs"; "kg/m" keeps its inner slash
                // and falls back to the default.
                std::string_view u = r.extractedUnit;
                while (!u.empty() && !isAsciiAlnum(u.back())) u.remove_suffix(1);
                while (!u.empty() && !isAsciiAlnum(u.front())) u.remove_prefix(1);
                bool allAlnum = true;
                for (char c : u) allAlnum = allAlnum && isAsciiAlnum(c);
                const std::string lower = asciiLower(u);
                if (u.empty()) {
                    r.finalUnit = truncatedUnit(defaultUnit, settings.maxLength);
                } else if (lower == "buc") {
                    // Uses the constant, not lower, because finalUnit is a view and lower is gone
                    // when the function returns. These two units are tested before the length, so
                    // they are cut rather than replaced: maxLength 2 gives "bu".
                    r.finalUnit = truncatedUnit("buc", settings.maxLength);
                } else if (lower == "pcs") {
                    r.finalUnit = truncatedUnit("pcs", settings.maxLength);
                } else if (longerThan(u, settings.maxLength) || !allAlnum) {
                    r.finalUnit = truncatedUnit(defaultUnit, settings.maxLength);
                } else {
                    r.finalUnit = u;
                }
            } else {
                markerMissing();
            }
            break;
        default: break;
    }
    // Comes after every mode, so a blank default or a cut that left nothing still ends as a
    // printable unit.
    if (trimmedSpaceCharacters(r.finalUnit).empty()) r.finalUnit = "_";
    return r;
}

}  // namespace zlv::core
