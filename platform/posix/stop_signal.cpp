/*
 * Turns SIGINT, SIGTERM and SIGHUP into calls of a callback on an ordinary thread. The constructor
 * stores the callback, opens the pipe, starts the watcher and only then installs the handlers; the
 * destructor undoes these steps in reverse. All state sits in file-level globals, so two scopes
 * cannot overlap.
 */
#include "platform/stop_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace zlv::platform {

namespace {

// The handler only writes one byte into a pipe (async-signal-safe); a
// watcher thread reads it and calls the callback outside signal context.
int gPipe[2] = {-1, -1};
std::thread gWatcher;
std::function<void()> gOnStop;
struct sigaction gOld[3];
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int) {
    const int saved = errno;
    const char b = 's';
    ssize_t n = ::write(gPipe[1], &b, 1);
    (void)n;
    // The interrupted code may be about to read errno, which write can change.
    errno = saved;
}

}  // namespace

StopRequestScope::StopRequestScope(std::function<void()> onStop) {
    gOnStop = std::move(onStop);
    if (::pipe(gPipe) != 0) {
        // The -1 tells the destructor that no handler or watcher was set up.
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    ::fcntl(gPipe[1], F_SETFL, O_NONBLOCK);
    gWatcher = std::thread([] {
        for (;;) {
            char b = 0;
            const ssize_t n = ::read(gPipe[0], &b, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || b == 'q') return;
            if (gOnStop) gOnStop();
        }
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &sa, &gOld[i]);
}

StopRequestScope::~StopRequestScope() {
    if (gPipe[0] < 0) return;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &gOld[i], nullptr);
    const char q = 'q';
    ssize_t n = ::write(gPipe[1], &q, 1);
    (void)n;
    // The watcher uses gPipe and gOnStop, so it must end before they are reset.
    if (gWatcher.joinable()) gWatcher.join();
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
    gOnStop = nullptr;
}

void StopRequestScope::done() {}

}  // namespace zlv::platform
