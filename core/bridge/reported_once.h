#pragma once
// The store entries and input files the bridge reported as left alone: each
// path with its reason is reported once for the life of the bridge.
// Callable from any thread.

#include <mutex>
#include <set>
#include <string>

namespace zlv::app {

class ReportedOnce {
public:
    // True the first time this path is given with this message.
    bool first(const std::string& path, const std::string& message);

private:
    std::mutex lock_;
    std::set<std::string> reported_;
};

}  // namespace zlv::app
