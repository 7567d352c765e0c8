#pragma once
// The console's requests to stop a program that runs without a window:
// Ctrl+C, Ctrl+Break and closing the console window on Windows; SIGINT,
// SIGTERM and SIGHUP on POSIX. While a StopRequestScope lives, each such
// request calls its callback (on a thread of the platform's choosing)
// instead of ending the process; the program then stops in order.

#include <functional>

namespace zlv::platform {

class StopRequestScope {
public:
    // Only one scope may exist at a time in a process.
    explicit StopRequestScope(std::function<void()> onStop);
    // Restores the default handling. Call done() first when the program has
    // finished its orderly stop.
    ~StopRequestScope();
    StopRequestScope(const StopRequestScope&) = delete;
    StopRequestScope& operator=(const StopRequestScope&) = delete;

    // The program has stopped: a pending console-close request may now let
    // the system end the process.
    void done();
};

}  // namespace zlv::platform
