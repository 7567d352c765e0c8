#pragma once
// Reading back the raw exchange log in the device link's tests.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace zlv::devicelink_test {

using RawLogRecord = std::map<std::string, std::string>;

// Every record of every raw log file in the folder, in file order.
inline std::vector<RawLogRecord> rawLogRecords(const std::filesystem::path& folder) {
    std::vector<RawLogRecord> records;
    if (!std::filesystem::exists(folder)) return records;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string text = zlv::test::readFileBytes(entry.path());
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            pos = end + 2;
            if (line == "---") {
                records.emplace_back();
                continue;
            }
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos && !records.empty()) records.back()[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return records;
}

}  // namespace zlv::devicelink_test
