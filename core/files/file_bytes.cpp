#include "core/files/file_bytes.h"

#include <fstream>

namespace zlv::core {

FileReadStatus readWholeFile(const std::filesystem::path& path, std::string& out) {
    out.clear();
    try {
        // Unbuffered: the reads below fill the local buffer directly
        // instead of passing through a second one in the stream.
        std::ifstream in;
        in.rdbuf()->pubsetbuf(nullptr, 0);
        in.open(path, std::ios::binary);
        // A folder opens on POSIX and fails only when read; Windows refuses
        // to open it. It is a failed open in every build.
        std::error_code ec;
        if (!in.is_open() || std::filesystem::is_directory(path, ec)) return FileReadStatus::OpenFailed;
        char buffer[64 * 1024];
        for (;;) {
            in.read(buffer, sizeof buffer);
            const auto got = in.gcount();
            if (got > 0) out.append(buffer, static_cast<std::size_t>(got));
            if (!in) break;
        }
        return in.bad() ? FileReadStatus::ReadFailed : FileReadStatus::Ok;
    } catch (...) {
        // A read error the stream reports by exception (a folder, a device).
        return FileReadStatus::ReadFailed;
    }
}

bool readWholeFileBytes(const std::filesystem::path& path, std::string& out) {
    return readWholeFile(path, out) == FileReadStatus::Ok;
}

}  // namespace zlv::core
