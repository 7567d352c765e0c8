/*
 * Lets a test keep the device mutex locked from a second thread, and reads whole files as bytes.
 * The second thread is essential: the mutex is recursive, so a lock held by the test's own thread
 * would not stop it from locking again.
 */
#pragma once
// Small helpers of the settings window's check tests.

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "device/datecs/device_io.h"

namespace zlv::settingswin::checks_test {

// Another thread (a job) holds deviceIoMutex for the object's life.
class DeviceLockHeldElsewhere {
public:
    // gate_ is locked before the thread starts, so the job takes the device mutex and then blocks
    // on gate_ while holding it.
    DeviceLockHeldElsewhere() : hold_(gate_) {
        job_ = std::thread([this] {
            std::lock_guard<std::recursive_mutex> io(device::datecs::deviceIoMutex());
            std::lock_guard<std::mutex> wait(gate_);
        });
        // As long as try_lock succeeds the job does not have the mutex yet, so it is given back
        // and tried again. The constructor returns once the job holds it.
        while (device::datecs::deviceIoMutex().try_lock()) {
            device::datecs::deviceIoMutex().unlock();
            std::this_thread::yield();
        }
    }
    ~DeviceLockHeldElsewhere() { release(); }
    void release() {
        // The gate must open before the join, or the join would never return. Both checks let the
        // destructor follow an explicit release().
        if (hold_.owns_lock()) hold_.unlock();
        if (job_.joinable()) job_.join();
    }

private:
    std::mutex gate_;
    // Must stay below gate_, which it locks during construction.
    std::unique_lock<std::mutex> hold_;
    std::thread job_;
};

// Binary mode keeps line endings as they are. A file that cannot be opened yields an empty string.
inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace zlv::settingswin::checks_test
