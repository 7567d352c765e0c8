#include "core/jobstore/file_name_rules.h"

#include <algorithm>

#include "core/util/path.h"

namespace zlv::core {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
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
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    static const char* const kReserved[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    bool reserved = false;
    for (const char* r : kReserved) reserved = reserved || base == r;
    const bool port = base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0;
    // COM0 to COM9 and LPT0 to LPT9, and with a superscript 1, 2 or 3.
    if (port && base.size() == 4 && base[3] >= '0' && base[3] <= '9') reserved = true;
    const std::string_view tail = std::string_view(base).substr(std::min<std::size_t>(base.size(), 3));
    if (port && (tail == "\xC2\xB9" || tail == "\xC2\xB2" || tail == "\xC2\xB3")) reserved = true;
    if (reserved) return "the name is a reserved device name on Windows (" + base + ")";
    return {};
}

bool isClaimFileName(const std::filesystem::path& path) { return endsWith(pathToUtf8(path), kClaimFileSuffix); }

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
