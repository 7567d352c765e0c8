#include "platform/path_compare.h"

#include <algorithm>
#include <cstdint>

namespace zlv::platform {

namespace {

// Simple upper-case mapping of one UTF-16 code unit for the scripts that
// appear in shop folder names (Latin with its extensions, Greek, Cyrillic,
// Armenian), as the Windows file system folds names. Code units outside
// these blocks compare as they are.
char16_t upperUnit(char16_t c) {
    const std::uint32_t u = c;
    if (u < 0x80) return (u >= 'a' && u <= 'z') ? static_cast<char16_t>(u - 0x20) : c;
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char16_t>(u - 0x20);
    if (u == 0xFF) return 0x178;
    if (u == 0xB5) return 0x39C;
    // Latin Extended-A: pairs (upper even, lower odd) with two runs of
    // reversed parity.
    if (u >= 0x100 && u <= 0x17F) {
        if (u == 0x131) return 'I';
        if (u == 0x138 || u == 0x149) return c;
        if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) {
            return (u % 2 == 0) ? static_cast<char16_t>(u - 1) : c;
        }
        if (u == 0x17F) return 'S';
        return (u % 2 == 1) ? static_cast<char16_t>(u - 1) : c;
    }
    // Latin Extended-B: the Romanian comma-below letters and their block.
    if (u >= 0x200 && u <= 0x233) return (u % 2 == 1) ? static_cast<char16_t>(u - 1) : c;
    // Greek.
    if (u >= 0x3B1 && u <= 0x3CB && u != 0x3C2) return static_cast<char16_t>(u - 0x20);
    if (u == 0x3C2) return 0x3A3;
    if (u == 0x3AC) return 0x386;
    if (u >= 0x3AD && u <= 0x3AF) return static_cast<char16_t>(u - 0x25);
    if (u == 0x3CC) return 0x38C;
    if (u == 0x3CD || u == 0x3CE) return static_cast<char16_t>(u - 0x3F);
    // Cyrillic.
    if (u >= 0x430 && u <= 0x44F) return static_cast<char16_t>(u - 0x20);
    if (u >= 0x450 && u <= 0x45F) return static_cast<char16_t>(u - 0x50);
    if ((u >= 0x460 && u <= 0x481) || (u >= 0x48A && u <= 0x4BF) || (u >= 0x4D0 && u <= 0x52F)) {
        return (u % 2 == 1) ? static_cast<char16_t>(u - 1) : c;
    }
    if (u >= 0x4C1 && u <= 0x4CE) return (u % 2 == 0) ? static_cast<char16_t>(u - 1) : c;
    if (u == 0x4CF) return 0x4C0;
    // Armenian.
    if (u >= 0x561 && u <= 0x586) return static_cast<char16_t>(u - 0x30);
    // Latin Extended Additional.
    if (u >= 0x1E00 && u <= 0x1EFF && !(u >= 0x1E96 && u <= 0x1E9F)) {
        return (u % 2 == 1) ? static_cast<char16_t>(u - 1) : c;
    }
    // Full-width Latin letters.
    if (u >= 0xFF41 && u <= 0xFF5A) return static_cast<char16_t>(u - 0x20);
    return c;
}

}  // namespace

int compareOrdinalIgnoreCase(const std::u16string& a, const std::u16string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = upperUnit(a[i]);
        const char16_t y = upperUnit(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string fileSystemNarrowName(const std::filesystem::path& name) { return name.native(); }

}  // namespace zlv::platform
