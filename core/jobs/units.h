#pragma once
// Sale-item units. Olvetra has no unit field: the unit travels in the item
// name after a marker (by default "~unit~"). parseItemUnit separates the
// clean name from the unit and decides, by the configured UnitSettings, the
// unit the register prints. Lengths are counted in bytes of the UTF-8 text;
// letter and digit tests are ASCII-only.

#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"

namespace zlv::core {

struct UnitParseResult {
    std::string originalName;
    std::string cleanName;
    std::string extractedUnit;
    std::string finalUnit;  // never empty (at least "_")
    UnitMode unitMode = UnitMode::Olvetra;
    std::vector<std::string> warnings;  // at most one
};

struct MarkerSplit {
    std::string before;
    std::string after;
    bool found = false;
};

// What parseItemUnit finds, as views into the name, into the settings or
// into constant texts, so that nothing is copied: a record lives no longer
// than the name and the settings it was read from.
struct ItemUnitSplit {
    std::string_view cleanName;
    std::string_view extractedUnit;
    std::string_view finalUnit;  // never empty (at least "_")
    UnitMode unitMode = UnitMode::Olvetra;
    std::string_view warning;  // empty when there is none
};

UnitParseResult parseItemUnit(std::string_view name, const UnitSettings& settings);
// The same as views, for callers that keep the name and the settings.
ItemUnitSplit splitItemUnit(std::string_view name, const UnitSettings& settings);
ItemUnitSplit splitItemUnit(std::string_view name, const UnitSettings&& settings) = delete;
MarkerSplit splitAtUnitMarker(std::string_view text, std::string_view marker);
// Removes space, tab, LF, VT, FF and CR at both ends.
std::string trimSpaceCharacters(std::string_view text);
// The first n bytes when 0 < n < length, otherwise the text unchanged. A cut
// that would split a UTF-8 character is moved back to the last whole one.
std::string truncateUnit(std::string_view text, int n);
// "_" when the text is blank, else the text unchanged.
std::string unitOrPlaceholder(std::string_view text);

}  // namespace zlv::core
