/*
 * Gives tests a scratch folder tied to an object's lifetime, and file helpers that keep bytes
 * exactly as stored. Failures to create, open or write throw, so a test stops there; failures
 * while cleaning up are ignored.
 */
#include "tests/support/test_support.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zlv::test {

TempDir::TempDir() {
    // Shared by all instances in the process, so names differ even if the random part repeats.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "zlv-test-" << rd() << '-' << counter.fetch_add(1);
        auto candidate = base / name.str();
        std::error_code ec;
        // False both for a name already taken and for an error; either way the next name is tried.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string readFileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFileBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + p.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings buffered write errors to light, which the stream's destructor would
    // swallow.
    if (!out.flush()) throw std::runtime_error("cannot write " + p.string());
}

std::string withLfLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before LF is dropped: "a\r\r\n" becomes "a\r\n", and a lone or final
        // CR stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::filesystem::path sourceDir() { return std::filesystem::path(ZLV_SOURCE_DIR); }

}  // namespace zlv::test
