#pragma once
// The pieces of one plan step's exchange that need no connection: reading
// the answer bytes into the step record, the fields of an answer, the
// print-document (receipt copy) payload, the visible form of answer data,
// keep-alive counting and the connection error text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "core/execution/execution_records.h"
#include "device/datecs/serial_session.h"
#include "device/datecs/tcp_session.h"

namespace zlv::core {

// Field n of answer data cut at TAB (field 0 is the result code), when it is
// there, not empty and decimal digits only; otherwise empty.
std::string responseField(std::string_view data, std::size_t index);

// "3\t" + (nZrep * 10000 + nFNum) + "\t1\t"; empty unless both are decimal
// digits only and the document number fits an unsigned 64-bit value.
std::string documentCopyPayload(std::string_view nZrep, std::string_view nFNum);

// The answer data after its first TAB, TAB as "[TAB]" and ";" as "[SC]", CR
// and LF and other unprintable bytes dropped; empty when the data has no TAB
// or a CR or LF comes first.
std::string showControlChars(std::span<const std::uint8_t> data);

// Position of the first SYN, or the size when there is none.
std::size_t findSynByte(std::span<const std::uint8_t> bytes);

// The keep-alive wait of a command: extendedWaitLimitMs from the command
// catalog, maxKeepAliveFrames from that limit, SYN bytes before the frame
// counted, and maxResponseBytes raised to maxKeepAliveFrames + 512 when it
// is smaller.
void setKeepAliveLimits(device::datecs::TcpExchangeOptions& options, std::int32_t commandCode);
void setKeepAliveLimits(device::datecs::SerialExchangeOptions& options, std::int32_t commandCode);

// The class of a written command that got nothing back: TRANSPORT_ERR when
// nothing was written, UNKNOWN when written and the connection was lost or
// nothing came back, else OK.
DirectStepClassification classifyUnansweredSend(bool written, bool connectionLost, bool nothingReceived);

// What the transport did for one step: the serial session's report (a TCP
// report is turned into that form) and whether the peer closed the
// connection (TCP only).
struct ExecutionExchangeReport : device::datecs::SerialSessionReport {
    bool disconnected = false;
};

// The timings of an exchange into the step: write, first byte, frame
// complete, post-response delay, and the command duration (the whole
// duration when the report has none).
void takeExchangeTimings(DirectPlanStepResult& step, const ExecutionExchangeReport& report);

// The connection error text of a failed open, write or retry.
std::string formatTransportOpenError(const AppConfig& settings, const ExecutionExchangeReport& report);

// How the answer to one written step reads.
enum class StepAnswerOutcome : std::int32_t {
    NotWritten = 0,
    ConnectionLost = 1,
    NoAnswer = 2,
    Nak = 3,
    SynOnly = 4,
    Unparsed = 5,
    Mismatch = 6,
    Answered = 7,  // a frame of this request, read completely
};

struct StepAnswerReading {
    StepAnswerOutcome outcome = StepAnswerOutcome::NotWritten;
    std::string correlationMessage;          // for Mismatch
    bool notFiscalised = false;              // the status bytes say the register is not fiscalised
    bool refusedByStatus = false;            // refused through the status bytes without an error code
    bool closeUnproven = false;              // a close answered OK while its receipt still shows open
    std::vector<std::uint8_t> responseData;  // the answer's data field
};

// Whether the answer data holds a result-code field at all: something
// printable before the first TAB, CR or LF. Empty data holds none.
bool answerCarriesResultCode(std::span<const std::uint8_t> data);

// The answer classification of a parsed answer's data into the step:
// classification (OK, DEVICE_ERR, or UNKNOWN for data that proves nothing),
// ok, the result code, the answer text and the message. Command 56 answered
// with -111016 (receipt already closed) counts as OK.
void applyAnswerClassification(DirectPlanStepResult& step, std::span<const std::uint8_t> data);

// Reads one exchange into the step: timings, sent and received bytes, the
// parse, the correlation with (commandCode, sequenceByte), the answer
// classification and the status bytes, including a refusal by status bits
// without an error code (a close included, unless its answer carries the code
// 0) and a close whose status bytes still show its receipt open (UNKNOWN).
// Does not record failures or decide the run.
StepAnswerReading readStepAnswer(DirectPlanStepResult& step, const ExecutionExchangeReport& report,
                                 std::uint8_t sequenceByte);

}  // namespace zlv::core
