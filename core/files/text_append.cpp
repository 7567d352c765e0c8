#include "core/files/text_append.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/util/path.h"

namespace zlv::core {

namespace {

bool writeWhole(std::string_view pathUtf8, std::string_view text, std::ios::openmode mode) {
    const std::filesystem::path path = utf8ToPath(pathUtf8);
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    std::ofstream out(path, std::ios::binary | mode);
    if (!out.is_open()) return false;
    const std::string bytes = withCrLfLineEnds(text);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

}  // namespace

std::string withCrLfLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool appendTextToFile(std::string_view pathUtf8, std::string_view text) {
    return writeWhole(pathUtf8, text, std::ios::out | std::ios::app);
}

bool writeTextToFile(std::string_view pathUtf8, std::string_view text) {
    return writeWhole(pathUtf8, text, std::ios::out | std::ios::trunc);
}

}  // namespace zlv::core
