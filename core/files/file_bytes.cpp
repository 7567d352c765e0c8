#include "core/files/file_bytes.h"

#include "platform/file_io.h"

namespace zlv::core {

FileReadStatus readWholeFile(const std::filesystem::path& path, std::string& out) {
    bool opened = false;
    std::uint32_t code = 0;
    if (platform::readFileBytes(path, out, opened, code)) return FileReadStatus::Ok;
    // A folder is a failed open in every build.
    return opened ? FileReadStatus::ReadFailed : FileReadStatus::OpenFailed;
}

bool readWholeFileBytes(const std::filesystem::path& path, std::string& out) {
    return readWholeFile(path, out) == FileReadStatus::Ok;
}

}  // namespace zlv::core
