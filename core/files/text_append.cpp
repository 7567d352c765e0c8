#include "core/files/text_append.h"

#include <filesystem>

#include "core/util/path.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"

namespace zlv::core {

bool appendTextToFile(std::string_view pathUtf8, std::string_view text) {
    const std::filesystem::path path = utf8ToPath(pathUtf8);
    std::uint32_t ignored = 0;
    if (path.has_parent_path()) platform::createFolderTree(path.parent_path(), ignored);
    return platform::writeFileBytes(path, text, platform::FileWriteMode::AppendText, ignored);
}

}  // namespace zlv::core
