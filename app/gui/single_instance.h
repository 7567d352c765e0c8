#pragma once
// One running tray application per user session: the named mutex
// "Local\Morvalent.Zelvane", and the hand-over of a second start to the
// running instance's main window.

#include <windows.h>

#include <string>

namespace zlv::gui {

// The mutex a running tray application owns.
inline constexpr wchar_t kSingleInstanceMutexName[] = L"Local\\Morvalent.Zelvane";

// "Morvalent.Zelvane.Activate", registered once per process.
UINT activationMessageId();

class SingleInstance {
public:
    SingleInstance();  // creates the mutex, initially owned
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    // True when this process is the first; a failed creation counts as a
    // second instance.
    bool first() const { return first_; }

private:
    HANDLE mutex_ = nullptr;
    bool first_ = false;
};

// Finds the running main window (by class, by title, by enumeration),
// brings it forward and posts it the activation message; broadcasts the
// message when no window is found.
void handOverToRunningInstance(const std::wstring& title);

}  // namespace zlv::gui
