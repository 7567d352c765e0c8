/*
 * Gives the numeric DATECS command codes compile-time names, so that validation, frame building
 * and answer decoding refer to one shared set of constants. The values are signed 32-bit, like the
 * commandCode fields they are compared with. In the exchange code three of them steer behaviour:
 * 62 turns on the clock parse, 74 the full status decode, and 255 the check for a parameter write.
 */
#pragma once
// The codes of the DATECS commands this system knows, under the names the
// command catalog gives them (command_catalog.cpp; a test holds the two
// together).

#include <cstdint>

namespace zlv::device::datecs {

inline constexpr std::int32_t kCmdClearExternalDisplay = 33;
inline constexpr std::int32_t kCmdDisplayLowerLine = 35;
inline constexpr std::int32_t kCmdOpenNonFiscalReceipt = 38;
inline constexpr std::int32_t kCmdCloseNonFiscalReceipt = 39;
inline constexpr std::int32_t kCmdPrintNonFiscalText = 42;
inline constexpr std::int32_t kCmdDisplayUpperLine = 47;
inline constexpr std::int32_t kCmdOpenFiscalReceipt = 48;
inline constexpr std::int32_t kCmdSaleItem = 49;
inline constexpr std::int32_t kCmdVatRates = 50;
inline constexpr std::int32_t kCmdSubtotal = 51;
inline constexpr std::int32_t kCmdPayment = 53;
inline constexpr std::int32_t kCmdPrintFiscalText = 54;
inline constexpr std::int32_t kCmdCloseFiscalReceipt = 56;
inline constexpr std::int32_t kCmdCancelFiscalReceipt = 60;
inline constexpr std::int32_t kCmdSetDateTime = 61;
// The clock read. exchangeDatecsCommandForSettings sends it as the literal 62, so the two numbers
// must stay equal for readAnswer to parse the reply as a clock.
inline constexpr std::int32_t kCmdReadDateTime = 62;
inline constexpr std::int32_t kCmdXZReport = 69;
inline constexpr std::int32_t kCmdCashInOut = 70;
inline constexpr std::int32_t kCmdStatus = 74;
inline constexpr std::int32_t kCmdReceiptStatus = 76;
inline constexpr std::int32_t kCmdPlaySound = 80;
inline constexpr std::int32_t kCmdPrintBarcode = 84;
inline constexpr std::int32_t kCmdDiagnosticsInfo = 90;
inline constexpr std::int32_t kCmdErrorText = 100;
inline constexpr std::int32_t kCmdExtendedStatus = 103;
inline constexpr std::int32_t kCmdOpenDrawer = 106;
inline constexpr std::int32_t kCmdPrintLastReceiptCopy = 109;
inline constexpr std::int32_t kCmdLastSentDoc = 110;
inline constexpr std::int32_t kCmdDeviceInfo = 123;
inline constexpr std::int32_t kCmdPrintDocumentFromEj = 125;
inline constexpr std::int32_t kCmdStatex = 146;
// Covers both reading and writing a parameter; the exchange code refuses it as soon as a field
// after the second TAB holds text.
inline constexpr std::int32_t kCmdVariablesDiagnostics = 255;

}  // namespace zlv::device::datecs
