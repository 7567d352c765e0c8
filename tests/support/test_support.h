#pragma once
// Small helpers shared by the tests: a scratch folder removed afterwards and
// whole-file reads and writes.

#include <filesystem>
#include <string>

namespace zlv::test {

// A fresh, empty folder under the system's temporary folder; removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

std::string readFileBytes(const std::filesystem::path& p);
void writeFileBytes(const std::filesystem::path& p, const std::string& bytes);

// The text with every CR LF turned into LF: what a file written in text
// mode holds on every system.
std::string withLfLineEnds(const std::string& text);

// The source tree, for tests that read committed sample files.
std::filesystem::path sourceDir();

}  // namespace zlv::test
