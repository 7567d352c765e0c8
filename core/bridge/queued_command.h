#pragma once
// Manual device operations queued to the bridge worker, so that they never
// overlap a job or each other: the command record with its request records,
// the queue that lives under the bridge lock and its submit rules, and the
// outcome record an operation reports back.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/config/app_settings.h"
#include "core/planning/testing_plans.h"

namespace zlv::app {

using zlv::core::EngineeringReceiptVariant;

enum class QueuedDeviceCommandKind : std::int32_t {
    CashDrawer = 0,
    XReport = 1,
    ZReport = 2,
    TestingSell = 3,
    OpenReceiptRecovery = 4,
    EngineeringOpenReceipt = 5,
    TestingDirect = 6,
};

enum class QueuedDeviceCommandSubmitDisposition : std::int32_t {
    Queued = 0,
    QueuedBehindJob = 1,
    ZReportRefusedWhileJobRuns = 2,
    TestingOperationAlreadyQueued = 3,
};

struct QueuedTestingSellRequest {
    std::string requestId;
    std::string itemName;
    std::string price;
    std::string quantity;
    std::optional<std::int32_t> department;
    std::int32_t defaultDepartment = 0;
    std::string taxGroup;
    std::int32_t vatRate = 0;
    bool vatRateKnown = false;
    std::string unit;
    std::string discountType;
    std::string discountValue;
    bool settingsTested = false;
    zlv::core::AppConfig settings;
};

// What the operator chose for a receipt found open: Close pays the
// remainder (if any) and closes it, Cancel annuls it.
enum class OpenReceiptAction : std::int32_t { NoMutation = 0, Close = 1, Cancel = 2 };
enum class OpenReceiptPaymentKind : std::int32_t { None = 0, Cash = 1, Card = 2 };

// How much of an open fiscal receipt is paid, as its command 76 answer
// shows: nothing to pay, a remainder due, or amounts that do not read.
enum class OpenReceiptSettlement : std::int32_t { None = 0, FullyPaid = 1, RemainderDue = 2, Unreliable = 3 };

// The open document the operator saw when approving an action.
struct ApprovedOpenDocument {
    bool recorded = false;  // false: the request names no document and is refused
    bool nonFiscal = false;
    OpenReceiptSettlement settlement = OpenReceiptSettlement::None;
    std::int32_t slip = 0;  // the receipt number read; 0 when none was read
};

struct QueuedOpenReceiptRecoveryRequest {
    std::string expectedEcc;
    OpenReceiptAction action = OpenReceiptAction::NoMutation;
    OpenReceiptPaymentKind paymentKind = OpenReceiptPaymentKind::None;
    std::string expectedRemainder;   // as formatCents; empty when it was not read
    std::int32_t paymentIndex = -1;  // 0 cash, 1 card, -1 none
    std::vector<std::string> relatedJobs;
    // A fresh read that shows another document (kind, paid state,
    // remainder or number) refuses the action before anything is sent.
    ApprovedOpenDocument approvedDocument;
};

struct QueuedEngineeringOpenReceiptRequest {
    std::string requestId;
    EngineeringReceiptVariant mode = EngineeringReceiptVariant::Unpaid;
    bool settingsTested = false;
    zlv::core::AppConfig settings;
};

// The single fiscal operations of the Testing page.
enum class TestingOperationKind : std::int32_t {
    OpenReceipt = 0,
    PayCash = 1,
    PayCard = 2,
    CloseReceipt = 3,
    CancelReceipt = 4,
    PrintText = 5,
    SubtotalCorrection = 6,
    CashIn = 7,
    CashOut = 8,
};

struct QueuedTestingDirectRequest {
    std::string requestId;
    TestingOperationKind testingKind = TestingOperationKind::OpenReceipt;
    std::string paymentAmount;
    std::string fiscalText;
    std::string discountType;
    std::string discountValue;
    std::string cashAmount;
    bool settingsTested = false;
    zlv::core::AppConfig settings;
};

// Carries all four requests; only the one of its kind is read.
struct QueuedDeviceCommand {
    QueuedDeviceCommandKind kind = QueuedDeviceCommandKind::CashDrawer;
    QueuedTestingSellRequest testingSell;
    QueuedOpenReceiptRecoveryRequest openReceiptRecovery;
    QueuedEngineeringOpenReceiptRequest engineeringOpenReceipt;
    QueuedTestingDirectRequest testingDirect;
};

// The queue inside the bridge. Every call happens under the bridge lock.
// Invariant: jobRunning and commandRunning are never both set.
class QueuedDeviceCommandQueue {
public:
    QueuedDeviceCommandSubmitDisposition submitKind(QueuedDeviceCommandKind kind);
    QueuedDeviceCommandSubmitDisposition submitTestingSell(QueuedTestingSellRequest request);
    QueuedDeviceCommandSubmitDisposition submitEngineeringOpenReceipt(QueuedEngineeringOpenReceiptRequest request);
    QueuedDeviceCommandSubmitDisposition submitTestingDirect(QueuedTestingDirectRequest request);
    QueuedDeviceCommandSubmitDisposition submitOpenReceiptRecovery(QueuedOpenReceiptRecoveryRequest request);

    // The oldest command when one may run now (no job, no command running);
    // it is then marked running.
    bool popNext(QueuedDeviceCommand& out);

    // The job mark: only when neither flag is set. True when it was set.
    bool beginJob();
    void endJob() { jobRunning_ = false; }
    void endCommand() { commandRunning_ = false; }

    bool jobRunning() const { return jobRunning_; }
    bool commandRunning() const { return commandRunning_; }
    QueuedDeviceCommandKind runningKind() const { return runningKind_; }
    bool empty() const { return pending_.empty(); }
    std::size_t size() const { return pending_.size(); }

private:
    QueuedDeviceCommandSubmitDisposition submitTesting(QueuedDeviceCommand command);
    QueuedDeviceCommandSubmitDisposition append(QueuedDeviceCommand command);

    bool jobRunning_ = false;
    bool commandRunning_ = false;
    QueuedDeviceCommandKind runningKind_ = QueuedDeviceCommandKind::CashDrawer;
    std::deque<QueuedDeviceCommand> pending_;
};

// ---- Outcomes -------------------------------------------------------------

// NoAnswer: nothing reached the register. Undetermined: the command was sent
// and its answer was lost or unreadable, so it may have run. NotTaken: a Z
// report whose answer was lost, and the register still reports it due.
enum class CashDrawerStatus : std::int32_t { Opened = 0, Refused = 1, NoAnswer = 2, Undetermined = 3 };
enum class ServiceReportStatus : std::int32_t { Taken = 0, Refused = 1, NoAnswer = 2, Undetermined = 3, NotTaken = 4 };
enum class TestingSellStatus : std::int32_t { Ok = 0, Failed = 1, Unknown = 2, Refused = 3 };
enum class OpenReceiptRecoveryStatus : std::int32_t { Blocked = 0, Ok = 1, Refused = 2, Unknown = 3, Unconfirmed = 4 };
enum class EngineeringOpenReceiptStatus : std::int32_t {
    LeftOpen = 0,
    Failed = 1,
    Unknown = 2,
    Refused = 3,
    DeviceAutoClosedAfter53 = 4,
};
enum class TestingDirectStatus : std::int32_t {
    Ok = 0,
    Failed = 1,
    Unknown = 2,
    Refused = 3,
    DeviceAutoClosedAfter53 = 4,
};
// The receipt state an open-receipt recovery last observed.
enum class OpenReceiptStateKind : std::int32_t { Closed = 0, Open = 1, Unknown = 2 };

struct DatecsGuardDecision {
    bool allowed = true;
    std::string reason;
};

// One recorded exchange step of an operation.
struct DeviceStepRecord {
    bool isRequest = false;
    std::int32_t commandCode = 0;
    std::string text;
    std::int32_t resultCode = 0;
    bool resultCodeKnown = false;
    std::vector<std::uint8_t> statusBytes;
};

struct TestingSellResult {
    std::string requestId;
    TestingSellStatus status = TestingSellStatus::Refused;
    std::vector<std::int32_t> mutationCommands;
    std::vector<DeviceStepRecord> steps;
    bool receiptMayBeOpen = false;
    std::string message;
    std::string postCheckData;
    std::vector<std::uint8_t> postCheckStatusBytes;
    bool postCheckAnswered = false;  // the post-check 76 answer proves a receipt state
    bool saleRegistered = false;
    std::string itemName;
    std::string quantity;
    std::string price;
    std::string lineTotal;
    std::string vatGroup;
    std::string unit;
    std::string salePayload;
    bool openedReceipt = false;
    std::string adjustmentValue;
    bool hasAdjustment = false;
    bool isSurcharge = false;
    bool isPercent = false;
};

struct OpenReceiptRecoveryResult {
    OpenReceiptRecoveryStatus status = OpenReceiptRecoveryStatus::Blocked;
    std::vector<std::int32_t> mutationCommands;
    std::string message;
    std::string postCheckData;
    std::vector<std::uint8_t> postCheckStatusBytes;
    bool postCheckProven = false;
    OpenReceiptStateKind receiptState = OpenReceiptStateKind::Unknown;
    bool identityBlocked = false;
    bool deviceErrorKnown = false;
    std::int32_t deviceErrorCode = 0;
};

struct EngineeringOpenReceiptResult {
    std::string requestId;
    EngineeringReceiptVariant variant = EngineeringReceiptVariant::Unpaid;
    EngineeringOpenReceiptStatus status = EngineeringOpenReceiptStatus::Refused;
    std::vector<std::int32_t> mutationCommands;
    std::vector<DeviceStepRecord> steps;
    std::string message;
    std::string postCheckData;
    std::vector<std::uint8_t> postCheckStatusBytes;
    bool postCheckAnswered = false;  // the post-check 76 answer proves a receipt state
    bool postCheckOpen = false;
    bool leftOpen = false;
};

struct TestingDirectResult {
    std::string requestId;
    TestingOperationKind kind = TestingOperationKind::OpenReceipt;
    TestingDirectStatus status = TestingDirectStatus::Refused;
    std::vector<std::int32_t> mutationCommands;
    std::vector<DeviceStepRecord> steps;
    std::string message;
    std::string postCheckData;
    std::vector<std::uint8_t> postCheckStatusBytes;
    bool postCheckAnswered = false;  // the post-check 76 answer proves a receipt state
    bool postCheckOpen = false;
    std::string printText;
    std::string paymentAmount;
    std::string correctionType;
    std::string correctionValue;
    std::string cashAmount;
};

struct QueuedDeviceCommandOutcome {
    QueuedDeviceCommandKind kind = QueuedDeviceCommandKind::CashDrawer;
    CashDrawerStatus drawerStatus = CashDrawerStatus::NoAnswer;
    ServiceReportStatus reportStatus = ServiceReportStatus::NoAnswer;
    DatecsGuardDecision guard;
    bool receiptOpen = false;
    // The drawer or the Z report was refused by the program before its
    // command was sent: its command 76 read proved no receipt state.
    bool refusedBeforeSending = false;
    std::string message;
    TestingSellResult testingSell;
    OpenReceiptRecoveryResult openReceiptRecovery;
    EngineeringOpenReceiptResult engineeringOpenReceipt;
    TestingDirectResult testingDirect;
};

// What runs one queued command on the bridge worker, by its kind (the
// service operations implement it). It reports every expected failure in
// the outcome and does not throw for one. processingStopped is true while
// the bridge is not armed.
class IQueuedCommandExecutor {
public:
    virtual ~IQueuedCommandExecutor() = default;
    virtual QueuedDeviceCommandOutcome execute(const QueuedDeviceCommand& command,
                                               const zlv::core::AppSettings& settings, bool processingStopped) = 0;
};

inline constexpr const char* kUnsupportedQueuedCommandMessage = "unsupported queued device command";

// One queued command on executor. A kind outside the enumeration, or no
// executor, answers kUnsupportedQueuedCommandMessage and sends nothing. The
// outcome carries the command's kind and, where the executor left it empty,
// the request id of the testing or engineering operation it answers.
QueuedDeviceCommandOutcome executeQueuedCommand(IQueuedCommandExecutor* executor, const QueuedDeviceCommand& command,
                                                const zlv::core::AppSettings& settings, bool processingStopped);

}  // namespace zlv::app
