/*
 * Remembers path and message joined by a newline; set insertion detects repeats.
 */
#include "core/bridge/reported_once.h"

namespace zlv::app {

bool ReportedOnce::first(const std::string& path, const std::string& message) {
    std::lock_guard<std::mutex> g(lock_);
    return reported_.insert(path + '\n' + message).second;
}

}  // namespace zlv::app
