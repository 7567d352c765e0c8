#pragma once
// What the device checks read of one exchange's answer, whichever framing
// carried it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "device/datecs/command_exchange.h"

namespace zlv::core {

// The answer data as a text of its bytes, unchanged: the V1 answer's when
// the variant is exactly "V1", else the simplified answer's; empty when no
// answer was parsed.
std::string exchangeResponseDataText(const device::datecs::DatecsCommandExchangeResult& result);
// The status bytes by the same rule.
std::vector<std::uint8_t> exchangeStatusBytes(const device::datecs::DatecsCommandExchangeResult& result);
// Both flags set and the text or the bytes not empty.
bool hasAnswerData(bool ok, bool parsed, const std::string& text, const std::vector<std::uint8_t>& bytes);
// The request passed the exchange's checks (connection settings and command)
// and its frame was built, so it went out.
bool exchangeCommandSent(const device::datecs::DatecsCommandExchangeResult& result);
// What the safety plans send: a default request for the command carrying a
// copy of the configuration whose protocol variant is "V1", whatever the
// file says, and the caller's label.
device::datecs::DatecsCommandExchangeRequest v1ReadRequest(const AppConfig& config, const std::string& origin,
                                                           std::int32_t commandCode);
// The connection settings checked for each command before a plan contacts
// the register; when any check fails, every check's errors are appended and
// the result is false.
bool readRequestsUsable(const AppConfig& config, const std::vector<std::int32_t>& commandCodes,
                        std::vector<std::string>& errors);
// Any sign that the connection existed: ok, a parsed answer, or a session
// that opened or wrote.
bool hasConnectionEvidence(const device::datecs::DatecsCommandExchangeResult& result);

// The status a command 74 answer reports: the exchange's own decode, else the
// decode of the V1 answer's status bytes; a default (not decoded) record
// when the answer carried none.
device::datecs::DatecsStatusDecode statusDecodeOf(const device::datecs::DatecsCommandExchangeResult& status);

// The reads in which the preflight and the Z-report safety plan look for a
// due Z report; a read that was not made is null.
struct ZReportDueReads {
    const device::datecs::DatecsCommandExchangeResult* clock = nullptr;    // command 62
    const device::datecs::DatecsCommandExchangeResult* status = nullptr;   // command 74
    const device::datecs::DatecsCommandExchangeResult* receipt = nullptr;  // command 76
};
// The command that says a Z report is due, as "Command74" (its status bytes
// decode as ZReportRequired24h, or it answered -111024), "Command62" or
// "Command76" (answered -111024), the first of them in that order; empty
// when none says so.
std::string zReportDueSource(const ZReportDueReads& reads);

// What one command 76 answer proves about the register's documents. Every
// guard before a service action and every check after one reads the answer
// this way.
enum class ReceiptStateClass : std::int32_t { Closed = 0, FiscalOpen = 1, NonFiscalOpen = 2, Unreadable = 3 };

// Closed needs a clean answer (result code 0), decodable status bytes with
// neither open flag, and an open field of 0; both flags, an unclean answer or
// an open field that the status bytes contradict are Unreadable. An error
// answer proves no state, whatever its status bytes show.
ReceiptStateClass classifyReceiptState(bool exchangeOk, bool answerParsed, std::string_view answerText,
                                       const std::vector<std::uint8_t>& statusBytes);
ReceiptStateClass classifyReceiptExchange(const device::datecs::DatecsCommandExchangeResult& result);
// The reading of open-receipt recovery and of the checks after an action,
// which also take the answer's open field as showing a receipt open: an
// answer whose result code is 0 and whose open field or status bytes show a
// document open is FiscalOpen, or NonFiscalOpen where only the non-fiscal
// flag is set and the open field is 0; Closed exactly as
// classifyReceiptState; everything else, an error answer first of all
// (whatever its status bytes show), Unreadable.
ReceiptStateClass classifyOpenDocumentAnswer(bool exchangeOk, bool answerParsed, std::string_view answerText,
                                             const std::vector<std::uint8_t>& statusBytes);
ReceiptStateClass classifyOpenDocumentExchange(const device::datecs::DatecsCommandExchangeResult& result);
// FiscalOpen or NonFiscalOpen.
bool receiptStateOpen(ReceiptStateClass state);
// The status bytes decode and show neither a fiscal nor a non-fiscal
// document open.
bool statusBytesShowNoDocumentOpen(const std::vector<std::uint8_t>& statusBytes);

// Whether a Z report may be sent on this command 76 read: its state is
// Closed, or the register answered that a Z report is due (-111024), which
// is the very report asked for, with status bytes that show no document
// open. Nothing else (the drawer included) is sent on an unreadable state.
bool receiptReadAllowsZReport(const device::datecs::DatecsCommandExchangeResult& result);

}  // namespace zlv::core
