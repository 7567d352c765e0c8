#include "app/output_file_checks.h"

#include <cstdint>

#include "core/util/path.h"
#include "platform/file_tree.h"
#include "platform/path_compare.h"
#include "platform/path_kind.h"

namespace zlv::app {

namespace {

std::filesystem::path absoluteForm(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) full = path;
    return full.lexically_normal();
}

bool sameObject(const std::filesystem::path& a, const std::filesystem::path& b, bool& answered) {
    bool same = false;
    std::uint32_t code = 0;
    answered = platform::sameFileObject(a, b, same, code);
    return answered && same;
}

}  // namespace

bool namesOneFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a.empty() || b.empty()) return false;
    bool answered = false;
    if (sameObject(a, b, answered)) return true;
    if (answered) return false;
    // At least one of them does not exist yet: compare the folder objects and
    // the names.
    const std::filesystem::path fullA = absoluteForm(a);
    const std::filesystem::path fullB = absoluteForm(b);
    const bool sameName =
        platform::compareOrdinalIgnoreCase(fullA.filename().u16string(), fullB.filename().u16string()) == 0;
    if (!sameName) return false;
    bool parentsAnswered = false;
    if (sameObject(fullA.parent_path(), fullB.parent_path(), parentsAnswered)) return true;
    return !parentsAnswered && core::pathsEqualIgnoringCase(fullA, fullB);
}

std::string unwritableOutputReason(const std::filesystem::path& path, const std::vector<GuardedFile>& guarded) {
    for (const GuardedFile& g : guarded) {
        if (namesOneFile(path, g.path)) return "it names " + g.role;
    }
    if (platform::isFolderPath(path)) return "it is a folder";
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && !platform::isFolderPath(parent)) return "its folder does not exist";
    return {};
}

}  // namespace zlv::app
