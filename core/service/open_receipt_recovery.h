#pragma once
// Recovery of a fiscal receipt found open on the register: the state that
// one command 76 answer proves, the texts of the operator's dialog, the
// check that turns the operator's choice into commands, the re-validation
// of that choice against a fresh command 76 just before anything is sent,
// and the queued operation that runs it. It fails closed: any difference
// between what the operator approved and what the register shows now
// refuses the mutation, and nothing is ever retried.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/queued_command.h"
#include "core/config/app_config.h"
#include "core/execution/direct_plan_executor.h"
#include "core/planning/plan_records.h"
#include "device/datecs/receipt_status.h"

namespace zlv::app {

struct OpenReceiptState {
    bool exchangeOk = false;
    bool answerParsed = false;
    OpenReceiptStateKind receiptState = OpenReceiptStateKind::Unknown;
    device::datecs::DatecsReceiptStatus receiptStatus;
    std::string rawAnswer;
    std::vector<std::uint8_t> statusBytes;
    bool amountPresent = false;
    bool paidPresent = false;
    bool amountParsed = false;
    bool paidParsed = false;
    std::optional<std::int64_t> amount;
    std::optional<std::int64_t> paid;
    std::optional<std::int64_t> remainder;
    OpenReceiptSettlement settlement = OpenReceiptSettlement::None;
    // The open document is a non-fiscal one: the status bytes show a
    // non-fiscal document open and no fiscal receipt, and the answer's own
    // open field does not say otherwise. It is closed by command 39.
    bool nonFiscalOpen = false;
};

struct OpenReceiptRecoveryTexts {
    OpenReceiptStateKind receiptState = OpenReceiptStateKind::Unknown;
    bool actionsAvailable = false;
    bool closeAvailable = false;
    bool annulAvailable = false;
    std::u16string title;
    std::u16string body;
    std::u16string closeLabel;
    std::u16string annulLabel;
    std::u16string doNothingLabel;
    std::u16string jobNote;
    std::vector<std::string> unresolvedJobIds;
};

// Jobs of this register still unresolved in the job store.
struct UnresolvedJobRefs {
    bool present = false;
    std::vector<std::string> jobIds;
};

struct OpenReceiptPlanCommand {
    std::int32_t commandCode = 0;
    std::string payload;
};

struct OpenReceiptActionCheck {
    bool allowed = false;
    std::string reason;
    OpenReceiptAction action = OpenReceiptAction::NoMutation;
    OpenReceiptPaymentKind paymentKind = OpenReceiptPaymentKind::None;
    std::int32_t paymentIndex = -1;
    std::string paymentAmountText;
    std::vector<OpenReceiptPlanCommand> commands;
};

struct OpenReceiptRevalidation {
    bool allowed = false;
    std::string code;
    std::string message;
};

// Each byte one UTF-16 unit; for ASCII texts.
std::u16string widenAscii(std::string_view text);
// The amount text widened, "." turned into "," unless the language is "en".
std::u16string localizedMoneyText(std::string_view amountText, std::string_view language);

OpenReceiptState buildOpenReceiptState(bool exchangeOk, bool answerParsed, std::string_view answerText,
                                       const std::vector<std::uint8_t>& statusBytes);
OpenReceiptRecoveryTexts buildOpenReceiptRecoveryTexts(const OpenReceiptState& state, const UnresolvedJobRefs& jobs,
                                                       std::string_view language);
OpenReceiptActionCheck checkOpenReceiptAction(OpenReceiptAction action, const OpenReceiptState& state,
                                              OpenReceiptPaymentKind paymentKind);
OpenReceiptRevalidation revalidateOpenReceiptPlan(const std::string& expectedEcc, const std::string& liveEcc,
                                                  bool identityKnown, const OpenReceiptState& freshState,
                                                  const OpenReceiptActionCheck& approvedCheck);
// What the operator approves on this state, for the request.
ApprovedOpenDocument approvedOpenDocumentOf(const OpenReceiptState& state);
// Empty when the fresh state shows the very document the request was
// approved for (kind, paid state, remainder and number), else what changed.
std::string approvedOpenDocumentChange(const QueuedOpenReceiptRecoveryRequest& request,
                                       const OpenReceiptState& freshState);
core::DatecsPrintPlan buildOpenReceiptRecoveryPlan(const OpenReceiptActionCheck& check);
std::string openReceiptRecoveryMessage(const core::DirectPlanExecutionResult& result);

inline constexpr const char* kOpenReceiptRecoveryLabel = "open-receipt-recovery";

// On the bridge worker. The flag does not change this operation.
QueuedDeviceCommandOutcome runOpenReceiptRecovery(const QueuedOpenReceiptRecoveryRequest& request,
                                                  const core::AppConfig& config, bool processingStopped);

}  // namespace zlv::app
