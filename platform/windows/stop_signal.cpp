#include "platform/stop_signal.h"

#include <windows.h>

namespace zlv::platform {

namespace {

std::function<void()> gOnStop;
HANDLE gDone = nullptr;

BOOL WINAPI onConsoleControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (gOnStop) gOnStop();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The process ends when this handler returns: hold the system
            // until the program has stopped in order (it allows a few
            // seconds; the job store keeps a job that runs longer safe).
            if (gOnStop) gOnStop();
            if (gDone != nullptr) ::WaitForSingleObject(gDone, INFINITE);
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace

StopRequestScope::StopRequestScope(std::function<void()> onStop) {
    gOnStop = std::move(onStop);
    gDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopRequestScope::~StopRequestScope() {
    done();
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
}

void StopRequestScope::done() {
    if (gDone != nullptr) ::SetEvent(gDone);
}

}  // namespace zlv::platform
