#pragma once
// The settings window's side of the testing actions: the sale request built
// from the console, the confirmation boxes, and the outcomes written back
// into the console.

#include <optional>
#include <string>
#include <string_view>

#include "core/bridge/queued_command.h"
#include "core/config/app_config.h"
#include "core/service/service_console.h"
#include "ui/message_box_spec.h"

namespace zlv::app {

// Empty when an input is not valid (the window checked them beforehand).
std::optional<QueuedTestingSellRequest> buildTestingSellRequest(const ServiceConsoleModel& model,
                                                                std::int32_t defaultDepartment, std::string requestId,
                                                                const core::AppConfig* settings);
ui::MessageBoxSpec testingSellConfirmationText(const QueuedTestingSellRequest& request, std::string_view language);
// The variant buttons answer 103 (unpaid) and 104 (paid cash).
ui::MessageBoxSpec engineeringTestConfirmation(std::string_view language);
inline constexpr std::int32_t kEngineeringUnpaidResult = 103;
inline constexpr std::int32_t kEngineeringPaidCashResult = 104;

void applyTestingSellOutcome(ServiceConsoleModel& model, const TestingSellResult& result, std::string_view language);
void applyTestingDirectOutcome(ServiceConsoleModel& model, const TestingDirectResult& result,
                               std::string_view language);
void applyEngineeringOutcome(ServiceConsoleModel& model, const EngineeringOpenReceiptResult& result);

}  // namespace zlv::app
