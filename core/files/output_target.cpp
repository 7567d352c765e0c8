/*
 * Explains in words why a file cannot be written at a path, either because of what already holds
 * the name or because of its length. The two checks are independent, change nothing on disk, and
 * return a phrase for a message or an empty string for no objection.
 */
#include "core/files/output_target.h"

#include <cstdint>
#include <system_error>

#include "core/files/output_name.h"
#include "platform/file_io.h"
#include "platform/path_kind.h"

namespace zlv::core {

std::string nonFileEntryReason(const std::filesystem::path& path) {
    platform::PathEntryKind kind{};
    std::uint32_t code = 0;
    if (platform::queryPathEntryKind(path, kind, code)) {
        switch (kind) {
            case platform::PathEntryKind::RegularFile: return {};
            case platform::PathEntryKind::Directory: return "it is a folder";
            case platform::PathEntryKind::Other: return "it is not a regular file (a device, a pipe or a socket)";
        }
    }
    // Nothing that links lead to: a link itself may still hold the name.
    bool present = false;
    // Reached when the first query finds nothing behind the name, so an entry present here can
    // only be the link itself.
    if (platform::queryEntryPresent(path, present, code) && present) return "it is a link that points nowhere";
    return {};
}

std::string pathLengthReason(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) full = path;
    // Resolves "." and ".." first, so that names the final path no longer contains are not
    // measured.
    full = full.lexically_normal();
    // relative_path leaves out the root, which is not a file name. A name of exactly 255 units
    // passes.
    for (const std::filesystem::path& part : full.relative_path()) {
        if (part.native().size() > kFileNameLimit) {
            return "a name in it is longer than " + std::to_string(kFileNameLimit) + " characters";
        }
    }
    const std::size_t units = platform::systemPathUnits(full);
    if (units > platform::pathUnitLimit()) {
        return "the path is " + std::to_string(units) + " characters long, more than the " +
               std::to_string(platform::pathUnitLimit()) + " the system takes";
    }
    return {};
}

}  // namespace zlv::core
