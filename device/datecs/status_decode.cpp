/*
 * Turns the 8 status bytes of a DATECS answer into named flags, one overall state and report text.
 * The flag decoder tests the bytes against a constant table; the full decoder builds on its
 * result, adds flags for unmapped bits and for a register that is not fiscalized, then picks one
 * state by priority. Hex text and parsed V1 answers both lead into the full decoder. The
 * formatters only read finished results, and nothing is kept between calls.
 */
#include "device/datecs/status_decode.h"

#include <sstream>

#include "device/datecs/hex_text.h"
#include "device/datecs/report_text.h"
#include "device/datecs/v1_frame.h"

namespace zlv::device::datecs {

namespace {

using Sev = DatecsStatusSeverity;
using Kind = DatecsStatusBitKind;

// Columns are byte, bit, kind, code, text and severity. Row order is the order of flags in every
// result and report. The code strings are compared as literals further down, so renaming one here
// silently breaks those tests unless they change too.
constexpr std::array<DatecsStatusBit, 24> kStatusBits = {{
    {0, 6, Kind::ErrorBit, "COVER_OPEN", "cover is open", Sev::Blocking},
    {0, 5, Kind::GeneralErrorSummary, "GENERAL_ERROR", "general error (OR of every # bit)", Sev::Warning},
    {0, 4, Kind::Plain, "PRINT_MECHANISM_FAILURE", "failure in printing mechanism", Sev::Blocking},
    {0, 2, Kind::Plain, "CLOCK_NOT_SYNCHRONIZED", "real time clock not synchronized", Sev::Info},
    {0, 1, Kind::ErrorBit, "COMMAND_CODE_INVALID", "command code is invalid", Sev::Blocking},
    {0, 0, Kind::ErrorBit, "SYNTAX_ERROR", "syntax error", Sev::Blocking},
    {1, 1, Kind::ErrorBit, "COMMAND_NOT_PERMITTED", "command is not permitted", Sev::Blocking},
    {1, 0, Kind::ErrorBit, "EXECUTION_OVERFLOW", "overflow during command execution", Sev::Info},
    {2, 5, Kind::Plain, "NON_FISCAL_RECEIPT_OPEN", "non-fiscal receipt is open", Sev::Warning},
    {2, 4, Kind::Plain, "EJ_NEARLY_FULL", "electronic journal nearly full", Sev::Warning},
    {2, 3, Kind::Plain, "FISCAL_RECEIPT_OPEN", "fiscal receipt is open", Sev::Warning},
    {2, 2, Kind::Plain, "EJ_FULL", "electronic journal is full", Sev::Warning},
    {2, 1, Kind::Plain, "NEAR_PAPER_END", "near paper end", Sev::Warning},
    {2, 0, Kind::ErrorBit, "END_OF_PAPER", "end of paper", Sev::Blocking},
    {4, 6, Kind::Plain, "FM_NOT_FOUND_OR_DAMAGED", "fiscal memory not found or damaged", Sev::Blocking},
    {4, 5, Kind::FiscalMemorySummary, "FM_FULL_OR_UNREADABLE", "fiscal memory full or unreadable (OR of every * bit)",
     Sev::Info},
    {4, 4, Kind::FiscalMemoryErrorBit, "FM_FULL", "fiscal memory is full", Sev::Blocking},
    {4, 3, Kind::Plain, "FM_FEWER_THAN_60_REPORTS", "space for fewer than 60 reports remains", Sev::Info},
    {4, 2, Kind::Plain, "SERIAL_AND_FM_NUMBER_SET", "serial number and fiscal memory number are set", Sev::Info},
    {4, 1, Kind::Plain, "TAX_NUMBER_SET", "tax number is set", Sev::Info},
    {4, 0, Kind::FiscalMemoryErrorBit, "FM_ACCESS_ERROR", "error accessing data in fiscal memory", Sev::Blocking},
    {5, 4, Kind::Plain, "VAT_SET", "VAT set at least once", Sev::Info},
    {5, 3, Kind::Plain, "DEVICE_FISCALIZED", "device is fiscalized", Sev::Info},
    {5, 1, Kind::Plain, "FM_FORMATTED", "fiscal memory is formatted", Sev::Info},
}};

// For each byte, the bits that have no row in kStatusBits. Byte 5 has rows for bits 4, 3 and 1,
// together 0x1A, so its mask is 0xE5. When a row is added its bit must be cleared here, or the
// same bit is reported twice, once by name and once as pending.
constexpr std::array<std::uint8_t, 8> kUnmappedMasks = {0x88, 0xFC, 0xC0, 0xFF, 0x80, 0xE5, 0xFF, 0xFF};

constexpr const char* kTableNotes = "DATECS protocol 1.12 section 6";

// Does no range check: the caller must have made sure that there are 8 bytes.
bool bitSet(const std::vector<std::uint8_t>& bytes, const DatecsStatusBit& row) {
    return (bytes[static_cast<std::size_t>(row.byteIndex)] & (1u << row.bitIndex)) != 0;
}

// Syntax error, invalid command code and command not permitted mean that the command was turned
// down. Other error bits, such as an open cover or an execution overflow, do not count as a
// refusal.
bool isRefusalBit(const DatecsStatusBit& row) {
    return (row.byteIndex == 0 && (row.bitIndex == 0 || row.bitIndex == 1)) ||
           (row.byteIndex == 1 && row.bitIndex == 1);
}

// Finds the row by its exact code, to get back the severity, which an active bit does not carry.
// Gives nullptr for a code not in the table.
const DatecsStatusBit* findRow(std::string_view code) {
    for (const auto& row : kStatusBits) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

// Joins the English texts, not the codes, with no separator at either end. Byte 0 equal to 0x03
// with " and " gives "command code is invalid and syntax error".
std::string joinTexts(const std::vector<DatecsActiveStatusBit>& bits, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (i != 0) out += separator;
        out += bits[i].text;
    }
    return out;
}

// A flag's texts in Russian, Romanian and English.
struct FlagTexts {
    // These are views, so the texts must live until statusFlag has copied them into the flag's own
    // strings.
    std::string_view ru;
    std::string_view ro;
    std::string_view en;
};

// rawByte keeps the whole byte as received, bit 7 included, while normalizedBits and mask are
// stored as the caller gives them. byteIndex must lie inside statusBytes.
DatecsStatusFlag statusFlag(std::int32_t byteIndex, const std::vector<std::uint8_t>& statusBytes,
                            std::uint8_t normalizedBits, std::uint8_t mask, std::string code, FlagTexts texts,
                            DatecsStatusSeverity severity, bool mappingConfirmed, std::string_view notes) {
    DatecsStatusFlag f;
    f.byteIndex = byteIndex;
    f.rawByte = statusBytes[static_cast<std::size_t>(byteIndex)];
    f.normalizedBits = normalizedBits;
    f.mask = mask;
    f.code = std::move(code);
    f.messageRu = std::string(texts.ru);
    f.messageRo = std::string(texts.ro);
    f.messageEn = std::string(texts.en);
    f.severity = severity;
    f.mappingConfirmed = mappingConfirmed;
    f.notes = std::string(notes);
    return f;
}

// Puts one English text into all three language fields. Only the state for a register that is not
// fiscalized has real translations.
void setAllBlocking(DatecsStatusDecode& d, const char* text) {
    d.blockingMessageEn = text;
    d.blockingMessageRu = text;
    d.blockingMessageRo = text;
}

}  // namespace

// These names are printed in the status report. A value without a case of its own comes out as
// "Unknown".
std::string datecsStatusSeverityName(DatecsStatusSeverity severity) {
    switch (severity) {
        case Sev::Info: return "Info";
        case Sev::Warning: return "Warning";
        case Sev::Blocking: return "Blocking";
        case Sev::Critical: return "Critical";
        default: return "Unknown";
    }
}

std::string datecsStatusKnownStateName(DatecsStatusKnownState state) {
    switch (state) {
        case DatecsStatusKnownState::None: return "None";
        case DatecsStatusKnownState::ZReportRequired24h: return "ZReportRequired24h";
        case DatecsStatusKnownState::NotFiscalized: return "NotFiscalized";
        case DatecsStatusKnownState::OpenReceiptPossible: return "OpenReceiptPossible";
        case DatecsStatusKnownState::PaperProblemPossible: return "PaperProblemPossible";
        case DatecsStatusKnownState::FiscalMemoryProblemPossible: return "FiscalMemoryProblemPossible";
        case DatecsStatusKnownState::UnknownNonZeroStatus: return "UnknownNonZeroStatus";
        default: return "Unknown";
    }
}

// The flag is tested as well as the state because the state holds only the most urgent condition.
// With a receipt open on a register that is not fiscalized, the state is OpenReceiptPossible and
// only the flag still tells.
bool DatecsStatusDecode::isDeviceNotFiscalized() const {
    return containsStatusFlagCode(flags, "DEVICE_NOT_FISCALIZED") ||
           knownState == DatecsStatusKnownState::NotFiscalized;
}

// Takes two passes over the table, because a summary row can stand before the rows it summarises:
// GENERAL_ERROR comes ahead of COMMAND_CODE_INVALID. The first pass learns whether any specific
// error bit is set, the second collects the flags.
DatecsStatusFlagDecode decodeDatecsStatusFlags(const std::vector<std::uint8_t>& statusBytes) {
    DatecsStatusFlagDecode result;
    result.statusHex = hexBytesText(statusBytes);
    // A wrong byte count still returns the hex text, so that summarizeStatusFlags can show what
    // was received.
    if (statusBytes.size() != 8) return result;
    result.valid = true;

    bool anyErrorBit = false;
    bool anyFiscalMemoryErrorBit = false;
    for (const auto& row : kStatusBits) {
        if (!bitSet(statusBytes, row)) continue;
        if (row.kind == Kind::ErrorBit) anyErrorBit = true;
        if (row.kind == Kind::FiscalMemoryErrorBit) anyFiscalMemoryErrorBit = true;
    }

    for (const auto& row : kStatusBits) {
        if (!bitSet(statusBytes, row)) continue;
        DatecsActiveStatusBit bit{row.byteIndex, row.bitIndex, std::string(row.code), std::string(row.text)};
        // Refusal bits are collected separately and also stay in activeFlags, so the bit is copied
        // here and moved only at the end of the loop.
        if (isRefusalBit(row)) {
            result.commandRefused = true;
            result.refusalFlags.push_back(bit);
        }
        if (row.byteIndex == 2 && row.bitIndex == 3) result.fiscalReceiptOpen = true;
        if (row.byteIndex == 2 && row.bitIndex == 5) result.nonFiscalReceiptOpen = true;
        // A summary bit is listed only when none of the bits it summarises is.
        if (row.kind == Kind::GeneralErrorSummary && anyErrorBit) continue;
        // The same rule for fiscal memory: byte 4 equal to 0x30 lists FM_FULL alone, and 0x20
        // lists the summary. FM_NOT_FOUND_OR_DAMAGED is a plain bit and does not hide the summary.
        if (row.kind == Kind::FiscalMemorySummary && anyFiscalMemoryErrorBit) continue;
        result.activeFlags.push_back(std::move(bit));
    }
    return result;
}

// Flags are gathered first, then the state is chosen from them, then the message from both. Keep
// that order, since each step reads what the one before has added.
DatecsStatusDecode decodeDatecsStatus(const std::vector<std::uint8_t>& statusBytes) {
    DatecsStatusDecode d;
    d.rawStatusBytes = statusBytes;
    // Any other count ends here with ok unset, one message and one warning; no flag is derived
    // from a partial field.
    if (statusBytes.size() != 8) {
        d.message = "status bytes must be exactly 8 bytes";
        d.warnings.push_back("Invalid status byte count: " + std::to_string(statusBytes.size()));
        return d;
    }
    // Bit 7 is dropped so that it never counts as a status: 0x80 becomes 0x00. The table has no
    // row for bit 7, so the flag decoder can take the raw bytes and find the same flags.
    for (const std::uint8_t b : statusBytes) d.normalizedStatusBytes.push_back(static_cast<std::uint8_t>(b & 0x7F));

    const DatecsStatusFlagDecode flags = decodeDatecsStatusFlags(statusBytes);
    d.ok = true;
    d.internalErrorCode = 0;

    for (const auto& active : flags.activeFlags) {
        const DatecsStatusBit* row = findRow(active.code);
        // Each named flag stands for one bit, so its value and its mask are equal. Bit 3 gives
        // 0x08.
        const auto bit = static_cast<std::uint8_t>(1u << active.bitIndex);
        d.flags.push_back(statusFlag(active.byteIndex, statusBytes, bit, bit, active.code,
                                     {active.text, active.text, active.text},
                                     row != nullptr ? row->severity : Sev::Unknown, true, kTableNotes));
    }

    // Unmapped bits are reported per byte, not per bit. Byte 1 equal to 0x8C becomes 0x0C after
    // normalising and gives a single RAW_PENDING_1 flag with both bits in its mask.
    for (std::size_t i = 0; i < 8; ++i) {
        const auto unmapped = static_cast<std::uint8_t>(d.normalizedStatusBytes[i] & kUnmappedMasks[i]);
        if (unmapped == 0) continue;
        d.flags.push_back(statusFlag(
            static_cast<std::int32_t>(i), statusBytes, unmapped, unmapped, "RAW_PENDING_" + std::to_string(i),
            {"Неизвестный статусный байт (ожидает сопоставления)", "Octet de status necunoscut (mapare în așteptare)",
             "Unknown status byte (mapping pending)"},
            Sev::Warning, false, "raw pending mapping"));
    }

    // Works only after the table flags have been added, because it searches for the flag and not
    // for the bit.
    const bool fiscalised = containsStatusFlagCode(d.flags, "DEVICE_FISCALIZED");
    if (!fiscalised) {
        // This flag reports a bit that is clear, so normalizedBits is 0 while the mask 0x08 still
        // names byte 5 bit 3.
        d.flags.push_back(
            statusFlag(5, statusBytes, 0x00, 0x08, "DEVICE_NOT_FISCALIZED",
                       {"аппарат не фискализирован", "aparatul nu este fiscalizat", "device is not fiscalized"},
                       Sev::Warning, true, "DATECS protocol 1.12 section 6: byte 5 bit 3 clear"));
    }

    // The first matching branch wins: open receipt, paper, fiscal memory, then fiscalization and
    // unmapped bits. With END_OF_PAPER and FM_FULL both set the state is PaperProblemPossible, yet
    // both flags stay in the list. Moving a branch changes which condition callers see.
    if (flags.fiscalReceiptOpen || flags.nonFiscalReceiptOpen) {
        d.knownState = DatecsStatusKnownState::OpenReceiptPossible;
        setAllBlocking(d, "An open receipt was reported in the status bytes.");
    } else if (containsStatusFlagCode(d.flags, "END_OF_PAPER") || containsStatusFlagCode(d.flags, "NEAR_PAPER_END")) {
        d.knownState = DatecsStatusKnownState::PaperProblemPossible;
        setAllBlocking(d, "Paper status flags are active in the status bytes.");
    } else if (containsStatusFlagCode(d.flags, "FM_NOT_FOUND_OR_DAMAGED") ||
               containsStatusFlagCode(d.flags, "FM_ACCESS_ERROR") || containsStatusFlagCode(d.flags, "FM_FULL")) {
        d.knownState = DatecsStatusKnownState::FiscalMemoryProblemPossible;
        setAllBlocking(d, "Fiscal memory status flags are active in the status bytes.");
    } else if (fiscalised) {
        // Only the RAW_PENDING flags are unconfirmed. They decide the state only on a fiscalized
        // register; otherwise NotFiscalized is reported and the pending flags are left in the
        // list.
        bool anyUnconfirmed = false;
        for (const auto& f : d.flags) anyUnconfirmed = anyUnconfirmed || !f.mappingConfirmed;
        if (anyUnconfirmed) {
            d.knownState = DatecsStatusKnownState::UnknownNonZeroStatus;
            setAllBlocking(d, "Non-zero status bytes contain bits not yet mapped.");
        } else {
            // None means that no condition tested in this chain holds, not that the list is empty.
            // COVER_OPEN or EJ_FULL can still be among the flags, so a caller interested in those
            // must read the flags.
            d.knownState = DatecsStatusKnownState::None;
        }
    } else {
        // The only state set here that also fills the recommended actions. The texts keep a
        // register used for service or tests from being taken for one that waits for a Z report.
        d.knownState = DatecsStatusKnownState::NotFiscalized;
        d.blockingMessageEn =
            "The register is not fiscalized (protocol 1.12 section 6, byte 5 bit 3 is clear). It prints service "
            "documents, not fiscal receipts.";
        d.blockingMessageRu =
            "Кассовый аппарат не фискализирован (протокол 1.12 §6, байт 5 бит 3 сброшен). Печатаются служебные "
            "документы, а не фискальные чеки.";
        d.blockingMessageRo =
            "Aparatul nu este fiscalizat (protocol 1.12 §6, octetul 5 bitul 3 este 0). Tipărește documente de "
            "serviciu, nu bonuri fiscale.";
        d.recommendedActionEn =
            "This is a service/test register until it is fiscalized. Do not treat it as a Z-report demand.";
        d.recommendedActionRu =
            "Это служебный/тестовый аппарат, пока он не фискализирован. Не трактовать как требование Z-отчёта.";
        d.recommendedActionRo =
            "Acesta este un aparat de serviciu/test până la fiscalizare. Nu tratați starea ca o cerere de raport Z.";
    }

    // A refusal takes over the message whatever the state is, because it tells what became of the
    // command. The state and blocking texts chosen above are left as they are.
    if (flags.commandRefused) {
        d.message = "Command refused by status bytes: " + joinTexts(flags.refusalFlags, " and ");
    } else if (d.flags.empty()) {
        d.message = "No active status flags";
    } else if (d.knownState == DatecsStatusKnownState::NotFiscalized) {
        d.message = "Device is not fiscalized";
    } else if (d.knownState == DatecsStatusKnownState::UnknownNonZeroStatus) {
        d.message = "Non-zero status bytes detected; raw status pending mapping";
    } else {
        d.message = "Active status flags decoded";
    }
    return d;
}

// The byte count is not checked here: well-formed hex of another length than 8 bytes fails inside
// decodeDatecsStatus with its own message.
DatecsStatusDecode parseStatusHexText(std::string_view hexText) {
    const HexTextParseResult hex = hexTextToBytes(hexText);
    if (hex.ok) return decodeDatecsStatus(hex.bytes);
    DatecsStatusDecode d;
    // Text that is not hex gives an otherwise default result, with a general message if the hex
    // parser supplied none.
    d.message = hex.errorText.empty() ? std::string("invalid status hex") : hex.errorText;
    return d;
}

DatecsResponseDecode decodeDatecsResponse(const DatecsV1ResponseParse& parse) {
    DatecsResponseDecode d;
    // An answer that parsed but is not a wrapped frame is treated as a failed parse, since the
    // status is read only from a wrapped one.
    d.parseOk = parse.ok && parse.isWrappedFrame;
    // Filled before the first exit, so that a failed decode still reports the bytes and warnings
    // that the parser produced.
    d.responseDataHex = hexBytesText(parse.responseData);
    d.statusBytesHex = hexBytesText(parse.statusBytes);
    d.warnings = parse.warnings;
    if (!d.parseOk) {
        d.errors.push_back(parse.message.empty() ? std::string("V1 response parse failed") : parse.message);
        return d;
    }
    // A missing status field gets an error of its own. A field of the wrong length goes on to
    // decodeDatecsStatus and comes back as both a warning and an error.
    if (parse.statusBytes.empty()) {
        d.errors.push_back("No status bytes in parsed response");
        return d;
    }
    d.statusDecode = decodeDatecsStatus(parse.statusBytes);
    // The status warnings are copied up, so the response report shows them twice: in the nested
    // status report and again under "Report warnings".
    d.warnings.insert(d.warnings.end(), d.statusDecode.warnings.begin(), d.statusDecode.warnings.end());
    d.ok = d.statusDecode.ok;
    if (!d.ok) d.errors.push_back(d.statusDecode.message);
    return d;
}

// Exact, case-sensitive match on the code; an empty list gives false.
bool containsStatusFlagCode(const std::vector<DatecsStatusFlag>& flags, std::string_view code) {
    for (const auto& f : flags) {
        if (f.code == code) return true;
    }
    return false;
}

std::string formatDatecsStatusReport(const DatecsStatusDecode& d) {
    std::ostringstream out;
    out << "DATECS status bytes decode\n";
    out << "ok=" << yesNoText(d.ok) << "\n";
    out << "message=" << d.message << "\n";
    out << "rawStatusBytes=" << hexBytesText(d.rawStatusBytes) << "\n";
    out << "normalizedStatusBytes=" << hexBytesText(d.normalizedStatusBytes) << "\n";
    out << "statusDecodeKnownState=" << datecsStatusKnownStateName(d.knownState) << "\n";
    out << "internalErrorCode=" << d.internalErrorCode << "\n";
    // Holds pointers into d to avoid copying the texts. Its order is the order of the lines, and
    // an empty text gets no line at all.
    const std::pair<const char*, const std::string*> optional[] = {
        {"blockingMessageRu=", &d.blockingMessageRu},     {"blockingMessageRo=", &d.blockingMessageRo},
        {"blockingMessageEn=", &d.blockingMessageEn},     {"recommendedActionRu=", &d.recommendedActionRu},
        {"recommendedActionRo=", &d.recommendedActionRo}, {"recommendedActionEn=", &d.recommendedActionEn},
    };
    for (const auto& [key, value] : optional) {
        if (!value->empty()) out << key << *value << "\n";
    }

    out << "\nActive flags:\n";
    if (d.flags.empty()) out << "- none\n";
    for (const auto& f : d.flags) {
        // The casts to unsigned print the bytes as numbers; a std::uint8_t would come out as a
        // character. std::hex stays in force on the stream, so std::dec must follow before the
        // next decimal value. Values are not padded: 0x08 prints as 0x8.
        out << "- byteIndex=" << f.byteIndex << " rawByte=0x" << std::hex << static_cast<unsigned>(f.rawByte)
            << " normalizedBits=0x" << static_cast<unsigned>(f.normalizedBits) << std::dec << " code=" << f.code
            << " severity=" << datecsStatusSeverityName(f.severity)
            << " mappingConfirmed=" << yesNoText(f.mappingConfirmed) << "\n";
        // Only the English text is listed for a flag; the Russian and Romanian ones stay in the
        // flag for other users.
        out << "  messageEn=" << f.messageEn << "\n";
        if (!f.notes.empty()) out << "  notes=" << f.notes << "\n";
    }

    out << "\nWarnings:\n";
    out << dashListText(d.warnings);

    if (d.knownState == DatecsStatusKnownState::ZReportRequired24h) {
        out << "\nDEVICE BLOCKING STATE DETECTED\nDo not run Z automatically.\n";
    } else if (d.knownState == DatecsStatusKnownState::NotFiscalized) {
        out << "\nDEVICE NOT FISCALIZED\nService documents only; this is not a Z-report demand.\n";
    }
    return out.str();
}

std::string formatDatecsResponseReport(const DatecsResponseDecode& d) {
    std::ostringstream out;
    out << "DATECS status report\n";
    out << "ok=" << yesNoText(d.ok) << "\n";
    out << "parseOk=" << yesNoText(d.parseOk) << "\n";
    out << "responseDataHex=" << d.responseDataHex << "\n";
    out << "statusBytesHex=" << d.statusBytesHex << "\n";
    // The nested report is printed even when the parse failed. It then shows the default status
    // decode, so the errors below give the reason.
    out << "\n" << formatDatecsStatusReport(d.statusDecode);
    out << "\nReport errors:\n";
    out << dashListText(d.errors);
    out << "\nReport warnings:\n";
    out << dashListText(d.warnings);
    return out.str();
}

// Gives, for example, "byte2.bit3 FISCAL_RECEIPT_OPEN (fiscal receipt is open)".
std::string formatStatusFlagLabel(const DatecsActiveStatusBit& bit) {
    return "byte" + std::to_string(bit.byteIndex) + ".bit" + std::to_string(bit.bitIndex) + " " + bit.code + " (" +
           bit.text + ")";
}

std::string joinStatusFlagLabels(const std::vector<DatecsActiveStatusBit>& bits) {
    std::string out;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (i != 0) out += ", ";
        out += formatStatusFlagLabel(bits[i]);
    }
    return out;
}

// One line for each of three cases: unusable field, nothing active, or the labels. The hex text is
// part of all three, so the received bytes can be read from the line.
std::string summarizeStatusFlags(const DatecsStatusFlagDecode& flags) {
    if (!flags.valid) return "status field absent or not 8 bytes (" + flags.statusHex + ")";
    if (flags.activeFlags.empty()) return "no active status flags (" + flags.statusHex + ")";
    return flags.statusHex + ": " + joinStatusFlagLabels(flags.activeFlags);
}

// Picks out the flags about journal and fiscal memory space and gives them short lower-case names;
// other flags are passed over. Names follow table order, so ej_nearly_full precedes ej_full. An
// invalid status also gives an empty list, so check valid to tell it from a status without such
// warnings.
std::vector<std::string> statusWarningNames(const DatecsStatusFlagDecode& flags) {
    std::vector<std::string> names;
    if (!flags.valid) return names;
    for (const auto& f : flags.activeFlags) {
        if (f.code == "EJ_FULL") {
            names.push_back("ej_full");
        } else if (f.code == "EJ_NEARLY_FULL") {
            names.push_back("ej_nearly_full");
        } else if (f.code == "FM_FEWER_THAN_60_REPORTS") {
            names.push_back("fm_fewer_than_60_reports");
        }
    }
    return names;
}

// Meant for a decode with commandRefused set: the reason comes from refusalFlags, and without any
// the text after the colon is empty.
std::string describeDeviceRefusal(const DatecsStatusFlagDecode& flags, std::int32_t commandCode) {
    std::string text = "device refused DATECS command " + std::to_string(commandCode) +
                       " without an error code: " + joinTexts(flags.refusalFlags, " and ") + "; status " +
                       summarizeStatusFlags(flags);
    // An open receipt is spelled out after the flag list because it can outlast the refused
    // command. If both receipt bits are set, only the fiscal one is named here.
    if (flags.fiscalReceiptOpen) {
        text += "; a fiscal receipt is still open on the device";
    } else if (flags.nonFiscalReceiptOpen) {
        text += "; a non-fiscal receipt is still open on the device";
    }
    return text;
}

}  // namespace zlv::device::datecs
