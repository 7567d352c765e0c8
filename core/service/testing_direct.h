#pragma once
// The single fiscal operations of the Testing page: open, pay cash or card,
// close, cancel, print a text, correct the subtotal, cash in and out. Each
// sends exactly one mutating command and is successful only when a fresh
// command 76 proves the expected receipt state afterwards.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/bridge/queued_command.h"
#include "core/config/app_config.h"
#include "core/planning/plan_records.h"
#include "ui/check_message.h"

namespace zlv::app {

// The DATECS command of a kind; 0 for other values.
std::int32_t testingOperationCommand(TestingOperationKind kind);
// "testing-open-receipt" ... ; "testing-direct" for other values.
const char* testingOperationName(TestingOperationKind kind);
// The kind's plan; a plan that is not ok for other values.
core::DatecsPrintPlan buildTestingOperationPlan(const QueuedTestingDirectRequest& request,
                                                const core::AppConfig& config);

// On the bridge worker; runs against the request's settings.
QueuedDeviceCommandOutcome runTestingDirect(const QueuedTestingDirectRequest& request, bool processingStopped);

// The code of a message that ends in "with code " and one integer.
std::optional<std::int32_t> parseWithCodeSuffix(const TestingDirectResult& result);
ui::SettingsCheckMessage testingDirectResultTexts(const TestingDirectResult& result, std::string_view language);

}  // namespace zlv::app
