#include "core/files/text_append.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/util/path.h"

namespace zlv::core {

bool appendTextToFile(std::string_view pathUtf8, std::string_view text) {
    const std::filesystem::path path = utf8ToPath(pathUtf8);
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    std::ofstream out(path, std::ios::out | std::ios::app);
    if (!out.is_open()) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}

}  // namespace zlv::core
