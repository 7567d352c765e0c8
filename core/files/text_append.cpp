/*
 * Appends text to a file in a single write, after turning line feeds into CR LF and trying to
 * create the parent folders.
 */
#include "core/files/text_append.h"

#include <filesystem>

#include "core/util/path.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"

namespace zlv::core {

std::string withCrLfLineEnds(std::string_view text) {
    std::string out;
    // Room for about one line feed in 16 characters; more only cost a reallocation.
    out.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool appendTextToFile(std::string_view pathUtf8, std::string_view text) {
    const std::filesystem::path path = utf8ToPath(pathUtf8);
    std::uint32_t ignored = 0;
    // A bare file name has no parent to create.
    if (path.has_parent_path()) platform::createFolderTree(path.parent_path(), ignored);
    return platform::writeFileBytes(path, withCrLfLineEnds(text), platform::FileWriteMode::Append, ignored);
}

}  // namespace zlv::core
