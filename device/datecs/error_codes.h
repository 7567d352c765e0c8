#pragma once
// The register's error codes this program acts on, by name. A DATECS
// register answers a refused command with a negative code in the answer's
// first data field; the mnemonics are the register's own where it has one.
// The texts shown to the operator write the numbers out, since that is what
// the register's display and the service engineer use; code compares with
// these names only. (The simulated register keeps its own list: its frame
// code shares nothing with the product's.)

#include <cstdint>

namespace zlv::device::datecs {

// ERR_OPER_WRONG_PASSWORD: command 48 with an operator password the
// register does not accept.
inline constexpr std::int32_t kErrWrongOperatorPassword = -102002;
// Answered on command 48 in the field; the register's catalog gives it no
// mnemonic. The receipt did not open.
inline constexpr std::int32_t kErrUnnamedOpenRefusal = -102000;
// ERR_NAP_EMPTY_DATA: the register's link to the tax server answered with
// empty data; on command 48 the receipt's state is not proven.
inline constexpr std::int32_t kErrNapEmptyData = -110204;
// ERR_NAP_BLOCKED_72H: no contact with the tax server for 72 hours; the
// register refuses to open a receipt until it has sent its data.
inline constexpr std::int32_t kErrNapBlocked72h = -110210;
// Payment or close without an open receipt: on command 56 the receipt is
// already closed.
inline constexpr std::int32_t kErrReceiptAlreadyClosed = -111016;
// The shift is older than 24 hours: a Z report is due before any receipt.
inline constexpr std::int32_t kErrZReportRequired24h = -111024;
// The code of the ClockDriftTooLarge finding (the register's clock too far
// from the computer's): an advisory, never a reason on its own to refuse a
// sale.
inline constexpr std::int32_t kErrClockDriftTooLarge = -111025;
// The code of the ReceiptStatusBlocked finding: the receipt status read with
// command 76 does not allow a new receipt.
inline constexpr std::int32_t kErrReceiptStatusBlocked = -111026;
// Command 49 refused for an empty unit of measure.
inline constexpr std::int32_t kErrUnitRequired = -112001;
// Command not permitted: the register will not let a receipt it holds open
// be finished from the computer (seen on commands 53 and 60 for a receipt
// this program did not open).
inline constexpr std::int32_t kErrCommandNotPermitted = -112005;
// A parameter read (command 255) with an index beyond the parameter's range.
inline constexpr std::int32_t kErrParameterOutOfRange = -112202;

}  // namespace zlv::device::datecs
