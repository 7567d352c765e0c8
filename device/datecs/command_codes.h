#pragma once
// The codes of the DATECS commands this system sends, under the names the
// command catalog gives them (command_catalog.cpp).

#include <cstdint>

namespace zlv::device::datecs {

inline constexpr std::int32_t kCmdOpenNonFiscalReceipt = 38;
inline constexpr std::int32_t kCmdCloseNonFiscalReceipt = 39;
inline constexpr std::int32_t kCmdPrintNonFiscalText = 42;
inline constexpr std::int32_t kCmdOpenFiscalReceipt = 48;
inline constexpr std::int32_t kCmdSaleItem = 49;
inline constexpr std::int32_t kCmdSubtotalDiscount = 53;
inline constexpr std::int32_t kCmdPrintFiscalText = 54;
inline constexpr std::int32_t kCmdPaymentCloseReceipt = 56;
inline constexpr std::int32_t kCmdCancelFiscalReceipt = 60;
inline constexpr std::int32_t kCmdReadDateTime = 62;
inline constexpr std::int32_t kCmdXZReport = 69;
inline constexpr std::int32_t kCmdCashInfo = 70;
inline constexpr std::int32_t kCmdStatus = 74;
inline constexpr std::int32_t kCmdReceiptStatus = 76;
inline constexpr std::int32_t kCmdDiagnosticsInfo = 90;
inline constexpr std::int32_t kCmdOpenDrawer = 106;

}  // namespace zlv::device::datecs
