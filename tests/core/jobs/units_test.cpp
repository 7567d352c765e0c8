/*
 * Checks how an item name is split into a clean name and a unit, and which unit is used in the
 * end. Each table row pairs settings with a raw name and lists what the parser must return,
 * warnings included. Later tests cover cutting by bytes, blank units and an unknown mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/jobs/units.h"

namespace {

using zlv::core::UnitMode;
using zlv::core::UnitSettings;

// The defaults give a maximum of 6 bytes and no default unit, so a row that falls back ends at "_"
// unless it names one.
UnitSettings settings(UnitMode mode, std::string defaultUnit = "", int maxLength = 6, std::string marker = "~unit~") {
    UnitSettings s;
    s.mode = mode;
    s.defaultUnit = std::move(defaultUnit);
    s.maxLength = maxLength;
    s.unitMarker = std::move(marker);
    return s;
}

const std::string kMissingPlaceholder = "unit marker missing; using legacy placeholder _";
const std::string kMissingDefault = "unit marker missing; using defaultUnit";
// Also expected where no default unit is set and the result is "_".
const std::string kInvalid = "extracted unit invalid or empty; using defaultUnit";

TEST(Units, Table) {
    struct Case {
        UnitSettings s;
        std::string name, clean, extracted, finalUnit, warning;
    };
    const std::string cyr = "\xD0\xBA\xD0\xB3";  // "кг"
    // Olvetra keeps a unit as written and rejects one over the maximum: "kilogram" has 8 bytes.
    // Zelvane lower-cases, drops brackets and the final dot, cuts "buc" to "bu" at maximum 2, and
    // falls back without a warning. An empty name before the marker keeps the whole text as the
    // clean name. A custom marker is tried first, so "l~unit~kg" stays whole and is too long at 9
    // bytes; the built-in markers still work when it is absent or empty.
    const std::vector<Case> cases = {
        {settings(UnitMode::Olvetra), "Milk ~unit~ l", "Milk", "l", "l", ""},
        {settings(UnitMode::Olvetra), "Milk", "Milk", "", "_", kMissingPlaceholder},
        {settings(UnitMode::Olvetra, "pcs"), "Milk", "Milk", "", "pcs", kMissingDefault},
        {settings(UnitMode::Olvetra), "Milk~unit~kilogram", "Milk", "kilogram", "_", kInvalid},
        {settings(UnitMode::Olvetra), "Milk~unit~", "Milk", "", "_", kInvalid},
        {settings(UnitMode::Olvetra), "~unit~kg", "~unit~kg", "kg", "kg", ""},
        {settings(UnitMode::Olvetra), "Milk\\ukg", "Milk", "kg", "kg", ""},
        {settings(UnitMode::Default, "pcs"), "Milk~unit~kg", "Milk", "kg", "pcs", ""},
        {settings(UnitMode::Zelvane), "Milk ~unit~ (BUC)", "Milk", "(BUC)", "buc", ""},
        {settings(UnitMode::Zelvane), "Milk~unit~kg.", "Milk", "kg.", "kg", ""},
        {settings(UnitMode::Zelvane, "pcs"), "Milk~unit~k-g", "Milk", "k-g", "pcs", ""},
        {settings(UnitMode::Zelvane, "pcs"), "Milk~unit~Kilograms", "Milk", "Kilograms", "pcs", ""},
        {settings(UnitMode::Zelvane, "pcs"), "Milk~unit~" + cyr, "Milk", cyr, "pcs", ""},
        {settings(UnitMode::Zelvane), "Milk", "Milk", "", "_", kMissingPlaceholder},
        {settings(UnitMode::Zelvane, "", 2), "Milk~unit~buc", "Milk", "buc", "bu", ""},
        {settings(UnitMode::Olvetra, "", 6, "#u#"), "Milk~unit~kg", "Milk", "kg", "kg", ""},
        {settings(UnitMode::Olvetra, "", 6, "#u#"), "Milk#u#l~unit~kg", "Milk", "l~unit~kg", "_", kInvalid},
        {settings(UnitMode::Olvetra, "", 6, ""), "Milk\\ul", "Milk", "l", "l", ""},
        // Three Cyrillic letters are six bytes: within a maximum of 6; four are not.
        {settings(UnitMode::Olvetra), "Milk~unit~\xD0\xBA\xD0\xB3\xD0\xBC", "Milk", "\xD0\xBA\xD0\xB3\xD0\xBC",
         "\xD0\xBA\xD0\xB3\xD0\xBC", ""},
        {settings(UnitMode::Olvetra), "Milk~unit~\xD0\xBA\xD0\xB3\xD0\xBC\xD0\xB0", "Milk",
         "\xD0\xBA\xD0\xB3\xD0\xBC\xD0\xB0", "_", kInvalid},
    };
    for (const auto& c : cases) {
        const auto r = zlv::core::parseItemUnit(c.name, c.s);
        EXPECT_EQ(r.originalName, c.name);
        EXPECT_EQ(r.cleanName, c.clean) << c.name;
        EXPECT_EQ(r.extractedUnit, c.extracted) << c.name;
        EXPECT_EQ(r.finalUnit, c.finalUnit) << c.name;
        EXPECT_EQ(r.unitMode, c.s.mode);
        // Comparing the whole list also fails on an extra or repeated warning.
        const std::vector<std::string> expected =
            c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning};
        EXPECT_EQ(r.warnings, expected) << c.name;
    }
}

TEST(Units, ZelvaneDefaultUnitIsCutAtAWholeCharacter) {
    // "шт" (four bytes) cut to three bytes keeps only the first letter.
    const auto r = zlv::core::parseItemUnit("Milk~unit~", settings(UnitMode::Zelvane, "\xD1\x88\xD1\x82", 3));
    EXPECT_EQ(r.finalUnit, "\xD1\x88");
    // One byte cannot hold the first letter, so nothing is left.
    EXPECT_EQ(zlv::core::truncateUnit("\xD1\x88\xD1\x82", 1), "");
    EXPECT_EQ(zlv::core::truncateUnit("abcdef", 3), "abc");
    // A maximum of 0 means no limit, not an empty unit.
    EXPECT_EQ(zlv::core::truncateUnit("abc", 0), "abc");
    EXPECT_EQ(zlv::core::truncateUnit("abc", 3), "abc");
    EXPECT_EQ(zlv::core::unitOrPlaceholder(" \t"), "_");
    // Only an all-blank unit is replaced; any other is returned untrimmed.
    EXPECT_EQ(zlv::core::unitOrPlaceholder(" kg"), " kg");
}

TEST(Units, UnknownModeGivesThePlaceholder) {
    UnitSettings s = settings(UnitMode::Olvetra, "pcs");
    // An unknown mode ignores both the extracted "kg" and the default "pcs", and gives no warning.
    s.mode = static_cast<UnitMode>(9);
    const auto r = zlv::core::parseItemUnit("Milk~unit~kg", s);
    EXPECT_EQ(r.finalUnit, "_");
    EXPECT_TRUE(r.warnings.empty());
}


}  // namespace
