#include "core/jobstore/file_name_rules.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "core/util/path.h"

namespace zlv::core {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

using NativeView = std::basic_string_view<std::filesystem::path::value_type>;

// ASCII text against code units (UTF-8 bytes or UTF-16 units): an ASCII
// character is one unit of the same value in both, and no other character
// holds such a unit.
bool unitsEqual(NativeView units, std::string_view ascii) {
    if (units.size() != ascii.size()) return false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (static_cast<std::uint32_t>(units[i]) != static_cast<unsigned char>(ascii[i])) return false;
    }
    return true;
}

bool unitsEndWith(NativeView units, std::string_view ascii) {
    return units.size() >= ascii.size() && unitsEqual(units.substr(units.size() - ascii.size()), ascii);
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// False only when no name of these units can match the mask: its literal
// start (before the first wildcard) or end (after the last) is ASCII and
// the name does not start or end with it.
bool mayMatchMask(NativeView name, std::string_view mask) {
    const std::size_t first = mask.find_first_of("*?");
    if (first == std::string_view::npos) return !isAscii(mask) || unitsEqual(name, mask);
    const std::string_view head = mask.substr(0, first);
    const std::string_view tail = mask.substr(mask.find_last_of("*?") + 1);
    if (isAscii(head) && (name.size() < head.size() || !unitsEqual(name.substr(0, head.size()), head))) return false;
    return !isAscii(tail) || unitsEndWith(name, tail);
}

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// The full rules: on the units themselves where they are UTF-8, else on
// the name converted.
template <typename Unit>
bool byNameRules(std::basic_string_view<Unit> units, const std::filesystem::path& fileName, std::string_view mask);

// The part of a name before its first dot, trailing spaces dropped, ASCII
// letters in upper case: what Windows compares with its device names.
std::string reservedNameBase(std::string_view name) {
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return base;
}

}  // namespace

bool isIgnoredInputName(std::string_view name) {
    if (name.empty() || name.front() == '.') return true;
    if (endsWith(name, ".tmp") || endsWith(name, ".out") || endsWith(name, kClaimFileSuffix)) return true;
    return name == kWaitingJobFileName;
}

std::string unclaimableInputNameReason(std::string_view name) {
    // Possible on POSIX only; such a name could not be kept in a record.
    if (hasControlCharacter(name)) return "the name holds a control character, which a job record cannot keep";
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        return "the name ends with a dot or a space, which Windows does not keep";
    }
    if (isReservedDeviceName(name)) {
        return "the name is a reserved device name on Windows (" + reservedNameBase(name) + ")";
    }
    return {};
}

bool isReservedDeviceName(std::string_view name) {
    const std::string base = reservedNameBase(name);
    static const char* const kReserved[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    bool reserved = false;
    for (const char* r : kReserved) reserved = reserved || base == r;
    const bool port = base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0;
    // COM0 to COM9 and LPT0 to LPT9, and with a superscript 1, 2 or 3.
    if (port && base.size() == 4 && base[3] >= '0' && base[3] <= '9') reserved = true;
    const std::string_view tail = std::string_view(base).substr(std::min<std::size_t>(base.size(), 3));
    if (port && (tail == "\xC2\xB9" || tail == "\xC2\xB2" || tail == "\xC2\xB3")) reserved = true;
    return reserved;
}

bool isClaimFileName(const std::filesystem::path& path) { return unitsEndWith(path.native(), kClaimFileSuffix); }

bool isWaitingJobFileNameAnyCase(const std::filesystem::path& fileName) {
    const NativeView units = fileName.native();
    if (units.size() != kWaitingJobFileName.size()) return false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        auto u = static_cast<std::uint32_t>(units[i]);
        auto c = static_cast<std::uint32_t>(static_cast<unsigned char>(kWaitingJobFileName[i]));
        if (u >= 'A' && u <= 'Z') u += 'a' - 'A';
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (u != c) return false;
    }
    return true;
}

namespace {

template <typename Unit>
bool byNameRules(std::basic_string_view<Unit> units, const std::filesystem::path& fileName, std::string_view mask) {
    if constexpr (std::is_same_v<Unit, char>) {
        return !isIgnoredInputName(units) && (mask == "*" || matchesWildcard(units, mask));
    } else {
        const std::string name = pathToUtf8(fileName);
        return !isIgnoredInputName(name) && (mask == "*" || matchesWildcard(name, mask));
    }
}

}  // namespace

bool isCandidateInputName(const std::filesystem::path& fileName, std::string_view mask) {
    const NativeView units = fileName.native();
    if (units.empty() || units.front() == '.') return false;
    if (unitsEndWith(units, ".tmp") || unitsEndWith(units, ".out") || unitsEndWith(units, kClaimFileSuffix))
        return false;
    if (mask != "*" && !mayMatchMask(units, mask)) return false;
    return byNameRules(units, fileName, mask);
}

std::string inputNameOfClaimFile(const std::filesystem::path& path) {
    std::string name = pathToUtf8(path.filename());
    if (name.size() > kClaimFileSuffix.size() && endsWith(name, kClaimFileSuffix)) {
        name.resize(name.size() - kClaimFileSuffix.size());
    }
    return name;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of("/\\:") != std::string_view::npos) return false;
    return !hasControlCharacter(name);
}

bool matchesWildcard(std::string_view name, std::string_view mask) {
    // Iterative matching with one back-track point: the last "*" seen grows
    // its run by one byte whenever the rest fails. Same answers as trying
    // every run, shortest first, without the exponential cost.
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starMask = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace zlv::core
