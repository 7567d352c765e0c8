/*
 * These are the default bodies for finding the program on disk and for trying the device lock
 * without waiting.
 */
#include "core/shell/shell_effects.h"

#include "core/util/path.h"
#include "device/datecs/device_io.h"
#include "core/util/text.h"
#include "platform/process.h"

namespace zlv::shell {

std::u16string ShellEffects::executablePath() const {
    const std::filesystem::path path = platform::executablePath();
    // 260 characters or more do not fit the buffer Windows gives: none.
    const std::u16string text = core::utf8ToWide(core::pathToUtf8(path));
    return text.size() >= 260 ? std::u16string() : text;
}

std::filesystem::path ShellEffects::programFolder() const { return core::executableFolder(); }

bool ShellEffects::tryWithDeviceLock(const std::function<void()>& work) {
    // The mutex is recursive: a thread that already holds it gets it again and runs the work,
    // while another thread gets false at once. The lock is held until work returns or throws.
    std::unique_lock<std::recursive_mutex> lock(device::datecs::deviceIoMutex(), std::try_to_lock);
    if (!lock.owns_lock()) return false;
    work();
    return true;
}

}  // namespace zlv::shell
