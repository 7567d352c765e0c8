#pragma once
// The folder bridge without a window: processes the job files that are in
// the input folder or arrive there, and ends by itself once the bridge has
// had nothing to do for 60 seconds, or when the console asks it to stop.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "core/bridge/folder_bridge.h"
#include "core/config/app_settings.h"
#include "core/pipeline/real_job.h"
#include "core/util/waitable_clock.h"

namespace zlv::app {

inline constexpr int kHeadlessExitIdle = 0;
inline constexpr int kHeadlessExitStoreBlocked = 3;

// How long the bridge must have been idle before the run ends.
inline constexpr std::chrono::seconds kHeadlessIdleLimit{60};

struct HeadlessRunOptions;

// What the run reads of the register before it arms: its number (as the jobs
// record it) and whether a receipt is open on it.
struct HeadlessRegisterFacts {
    std::string deviceNumber;  // empty: the register did not answer
    bool receiptStateKnown = false;
    bool receiptOpen = false;
    std::string message;  // why the read failed
};

// The product's reader: commands 90 and 76 only.
HeadlessRegisterFacts readHeadlessRegisterFacts(const zlv::core::AppSettings& settings);

// A stop request from outside the run (the console's Ctrl+C, a signal, a
// test). Safe from any thread, also before the run has started.
// The request reaches the run's bridge at once, so that no job is claimed
// after it.
class HeadlessStop {
public:
    void request();
    bool requested() const { return requested_.load(); }

private:
    friend int runFolderBridgeHeadless(const zlv::core::AppSettings&, HeadlessRunOptions&);
    // The run's bridge while it lives (under mutex_).
    void attach(FolderBridge* bridge);
    std::atomic<bool> requested_{false};
    FolderBridge* bridge_ = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
};

// What the run uses besides the settings; the defaults are the product's.
struct HeadlessRunOptions {
    zlv::core::WaitableClock* clock = nullptr;          // systemWaitableClock()
    zlv::core::IRealJobProcessor* processor = nullptr;  // a DefaultBridgeJobProcessor
    IQueuedCommandExecutor* commandExecutor = nullptr;
    HeadlessStop* stop = nullptr;
    // Sees every event of the run (tests only; the product installs none).
    BridgeEventListener listener;
    // Where the run says why it cannot start, why it waits and what it
    // leaves alone; none: silent.
    std::ostream* out = nullptr;
    // Reads the register at start (identity and receipt state, read-only).
    // Empty: the product's reader when the product's processor runs, else
    // none.
    std::function<HeadlessRegisterFacts()> readRegister;
    // The folder of the settings file: the job store lies there (as the tray
    // application's does beside its settings file), and relative folders are
    // taken against it. Empty: the current folder.
    std::filesystem::path settingsFolder;
    // Said just before the bridge arms, once this run holds the store and
    // the input folder ("Folder bridge armed for input folder: ..."); empty:
    // nothing.
    std::string armedLine;
};

// 0 after an idle stop or a stop request, 3 when the job store is blocked at
// start, another bridge serves the store or the input folder, or the store
// would lie inside the input folder (nothing is claimed then).
int runFolderBridgeHeadless(const zlv::core::AppSettings& settings);
int runFolderBridgeHeadless(const zlv::core::AppSettings& settings, HeadlessRunOptions& options);

}  // namespace zlv::app
