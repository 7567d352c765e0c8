#pragma once
// A file system for atomic writes that passes every call to the real one
// except the one chosen to fail, for fault-injection tests: fail the Nth
// call, for every N.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/atomic_file.h"

namespace zlv::test {

// Passes every call to the real file system except the one chosen to fail.
class FaultyFileSystem : public core::AtomicFileSystem {
public:
    int failAtCall = 0;            // 1-based; 0 = never
    std::uint32_t failCode = 112;  // ERROR_DISK_FULL
    int clashesLeft = 0;           // createNew answers "exists" this many times
    int calls = 0;
    std::vector<std::string> log;
    std::vector<std::filesystem::path> createdPaths;

    bool createNew(const std::filesystem::path& path, core::AtomicFileHandle& handle, std::uint32_t& code) override {
        createdPaths.push_back(path);
        if (clashesLeft > 0) {
            --clashesLeft;
            log.push_back("createNew");
            code = core::kErrorFileExists;
            return false;
        }
        return step("createNew", code) && real().createNew(path, handle, code);
    }
    bool write(core::AtomicFileHandle h, const unsigned char* data, std::size_t size, std::uint32_t& code) override {
        return step("write", code) && real().write(h, data, size, code);
    }
    bool flush(core::AtomicFileHandle h, std::uint32_t& code) override {
        return step("flush", code) && real().flush(h, code);
    }
    bool close(core::AtomicFileHandle h, std::uint32_t& code) override {
        // A failing close still releases the handle, as the systems do.
        if (!step("close", code)) {
            std::uint32_t ignored = 0;
            real().close(h, ignored);
            return false;
        }
        return real().close(h, code);
    }
    bool replace(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& code) override {
        return step("replace", code) && real().replace(from, to, code);
    }
    bool remove(const std::filesystem::path& path, std::uint32_t& code) override {
        return step("remove", code) && real().remove(path, code);
    }

private:
    static core::AtomicFileSystem& real() { return core::systemAtomicFileSystem(); }
    bool step(const char* name, std::uint32_t& code) {
        ++calls;
        log.push_back(name);
        if (calls == failAtCall) {
            code = failCode;
            return false;
        }
        return true;
    }
};

}  // namespace zlv::test
