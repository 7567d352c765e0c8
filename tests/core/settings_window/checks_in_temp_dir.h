#pragma once
// Opening a settings window starts its connection check against the settings
// under test; this keeps what the check writes (the raw exchange log and the
// sequence memo) in a scratch folder, not in the log folder those settings
// name (often relative, so beside the test executable).

#include "core/checks/inspection.h"
#include "core/settings_window/cash_register_page.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace zlv::settingswin::testing {

class ChecksInTempDir {
public:
    ChecksInTempDir() {
        setRegisterInspectorForTesting([logs = core::pathToUtf8(dir_.path())](const core::AppConfig& config) {
            core::AppConfig copy = config;
            copy.logFolder = logs;
            return core::inspectCashRegister(copy);
        });
    }
    ~ChecksInTempDir() { setRegisterInspectorForTesting({}); }
    ChecksInTempDir(const ChecksInTempDir&) = delete;
    ChecksInTempDir& operator=(const ChecksInTempDir&) = delete;

private:
    zlv::test::TempDir dir_;
};

}  // namespace zlv::settingswin::testing
