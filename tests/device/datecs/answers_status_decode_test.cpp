/*
 * Tests the decoding of the eight status bytes a register sends with its answers. Bit 7 is cleared
 * first; known bits then become named flags, leftover bits become one pending flag per byte, and a
 * known state and message are chosen from the result. A lighter decode of the same bytes answers
 * narrower questions: was the command refused, is a receipt open, which capacity warnings apply.
 * On top of both, the response decode takes a parsed frame, checks that it carries usable status
 * bytes and merges the errors and warnings of the two stages.
 */
#include "device/datecs/status_decode.h"

#include "device/datecs/v1_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zlv::device::datecs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Eight zero bytes with the fiscalised bit (byte 5 bit 3) set, plus extra
// bits ORed into the given byte.
Bytes fiscalised(std::size_t byteIndex = 0, std::uint8_t bits = 0) {
    Bytes b(8, 0x00);
    b[5] = 0x08;
    // ORed rather than assigned, so bits for byte 5 join the fiscalised bit: fiscalised(5, 0x10)
    // gives 0x18. The default arguments change nothing.
    b[byteIndex] = static_cast<std::uint8_t>(b[byteIndex] | bits);
    return b;
}

// Keeps the order of the flags, so comparisons with these lists check the order as well as the
// content.
std::vector<std::string> codes(const DatecsStatusDecode& d) {
    std::vector<std::string> out;
    for (const auto& f : d.flags) out.push_back(f.code);
    return out;
}

// The same for the active and refusal lists of the lighter decode, whose elements have another
// type.
std::vector<std::string> codes(const std::vector<DatecsActiveStatusBit>& bits) {
    std::vector<std::string> out;
    for (const auto& b : bits) out.push_back(b.code);
    return out;
}

TEST(StatusDecode, AllEightyIsAnUnfiscalisedRegisterWithNothingElseSet) {
    const DatecsStatusDecode d = decodeDatecsStatus(Bytes(8, 0x80));
    EXPECT_TRUE(d.ok);
    // Normalizing clears bit 7, so 0x80 becomes 0x00 and a register with nothing to report reads
    // as all zeros.
    EXPECT_EQ(d.normalizedStatusBytes, Bytes(8, 0x00));
    // ASSERT because the next line indexes the list.
    ASSERT_EQ(d.flags.size(), 1u);
    const DatecsStatusFlag& f = d.flags[0];
    // This flag is raised by a bit that is clear. That is why its normalized bits are 0x00 while
    // its mask still names bit 3, the bit that was looked at.
    EXPECT_EQ(f.code, "DEVICE_NOT_FISCALIZED");
    EXPECT_EQ(f.byteIndex, 5);
    EXPECT_EQ(f.rawByte, 0x80);
    EXPECT_EQ(f.normalizedBits, 0x00);
    EXPECT_EQ(f.mask, 0x08);
    EXPECT_EQ(f.severity, DatecsStatusSeverity::Warning);
    EXPECT_TRUE(f.mappingConfirmed);
    EXPECT_EQ(d.knownState, DatecsStatusKnownState::NotFiscalized);
    EXPECT_EQ(d.message, "Device is not fiscalized");
    EXPECT_TRUE(d.isDeviceNotFiscalized());

    // Pins the complete report, including the order of sections and the texts in three languages.
    // The closing block is special to this state; a blocking state ends with a different one.
    EXPECT_EQ(formatDatecsStatusReport(d),
              "DATECS status bytes decode\n"
              "ok=yes\n"
              "message=Device is not fiscalized\n"
              "rawStatusBytes=80 80 80 80 80 80 80 80\n"
              "normalizedStatusBytes=00 00 00 00 00 00 00 00\n"
              "statusDecodeKnownState=NotFiscalized\n"
              "internalErrorCode=0\n"
              "blockingMessageRu=Кассовый аппарат не фискализирован (протокол 1.12 §6, байт 5 бит 3 сброшен). "
              "Печатаются служебные документы, а не фискальные чеки.\n"
              "blockingMessageRo=Aparatul nu este fiscalizat (protocol 1.12 §6, octetul 5 bitul 3 este 0). "
              "Tipărește documente de serviciu, nu bonuri fiscale.\n"
              "blockingMessageEn=The register is not fiscalized (protocol 1.12 section 6, byte 5 bit 3 is clear). "
              "It prints service documents, not fiscal receipts.\n"
              "recommendedActionRu=Это служебный/тестовый аппарат, пока он не фискализирован. Не трактовать как "
              "требование Z-отчёта.\n"
              "recommendedActionRo=Acesta este un aparat de serviciu/test până la fiscalizare. Nu tratați starea "
              "ca o cerere de raport Z.\n"
              "recommendedActionEn=This is a service/test register until it is fiscalized. Do not treat it as a "
              "Z-report demand.\n"
              "\n"
              "Active flags:\n"
              "- byteIndex=5 rawByte=0x80 normalizedBits=0x0 code=DEVICE_NOT_FISCALIZED severity=Warning "
              "mappingConfirmed=yes\n"
              "  messageEn=device is not fiscalized\n"
              "  notes=DATECS protocol 1.12 section 6: byte 5 bit 3 clear\n"
              "\n"
              "Warnings:\n"
              "- none\n"
              "\n"
              "DEVICE NOT FISCALIZED\n"
              "Service documents only; this is not a Z-report demand.\n");
}

// Every documented bit on its own, on a fiscalised register: its code, the
// severity the decode gives it, and whether it alone refuses a command.
TEST(StatusDecode, EachNamedBitDecodesToItsCodeAndSeverity) {
    struct Row {
        std::size_t byte;
        int bit;
        const char* code;
        DatecsStatusSeverity severity;
        bool refusal;
    };
    using S = DatecsStatusSeverity;
    // Severity follows the meaning of the bit, not its position. Three of the bits refuse a
    // command by themselves; GENERAL_ERROR does not, although it is a warning when it stands
    // alone.
    const Row rows[] = {
        {0, 6, "COVER_OPEN", S::Blocking, false},
        {0, 5, "GENERAL_ERROR", S::Warning, false},
        {0, 4, "PRINT_MECHANISM_FAILURE", S::Blocking, false},
        {0, 2, "CLOCK_NOT_SYNCHRONIZED", S::Info, false},
        {0, 1, "COMMAND_CODE_INVALID", S::Blocking, true},
        {0, 0, "SYNTAX_ERROR", S::Blocking, true},
        {1, 1, "COMMAND_NOT_PERMITTED", S::Blocking, true},
        {1, 0, "EXECUTION_OVERFLOW", S::Info, false},
        {2, 5, "NON_FISCAL_RECEIPT_OPEN", S::Warning, false},
        {2, 4, "EJ_NEARLY_FULL", S::Warning, false},
        {2, 3, "FISCAL_RECEIPT_OPEN", S::Warning, false},
        {2, 2, "EJ_FULL", S::Warning, false},
        {2, 1, "NEAR_PAPER_END", S::Warning, false},
        {2, 0, "END_OF_PAPER", S::Blocking, false},
        {4, 6, "FM_NOT_FOUND_OR_DAMAGED", S::Blocking, false},
        {4, 5, "FM_FULL_OR_UNREADABLE", S::Info, false},
        {4, 4, "FM_FULL", S::Blocking, false},
        {4, 3, "FM_FEWER_THAN_60_REPORTS", S::Info, false},
        {4, 2, "SERIAL_AND_FM_NUMBER_SET", S::Info, false},
        {4, 1, "TAX_NUMBER_SET", S::Info, false},
        {4, 0, "FM_ACCESS_ERROR", S::Blocking, false},
        {5, 4, "VAT_SET", S::Info, false},
        {5, 1, "FM_FORMATTED", S::Info, false},
    };
    for (const Row& row : rows) {
        // Sets one bit on top of the fiscalised one: byte 0 bit 6 gives 0x40 in byte 0 and leaves
        // 0x08 in byte 5.
        const Bytes bytes = fiscalised(row.byte, static_cast<std::uint8_t>(1u << row.bit));
        const DatecsStatusDecode d = decodeDatecsStatus(bytes);
        SCOPED_TRACE(row.code);
        // Two flags are expected: the bit under test and DEVICE_FISCALIZED, which comes from the
        // base bytes. ASSERT protects the two index reads below.
        ASSERT_EQ(d.flags.size(), 2u);
        // Table order: FM_FORMATTED (byte 5 bit 1) follows DEVICE_FISCALIZED.
        const bool after = row.byte == 5 && row.bit < 3;
        const DatecsStatusFlag& f = d.flags[after ? 1 : 0];
        EXPECT_EQ(f.code, row.code);
        EXPECT_EQ(f.severity, row.severity);
        EXPECT_EQ(f.mask, 1u << row.bit);
        // Named bits carry the same text in both languages; translated texts exist for the pending
        // flags, checked further below.
        EXPECT_EQ(f.messageEn, f.messageRu);
        EXPECT_EQ(d.flags[after ? 0 : 1].code, "DEVICE_FISCALIZED");
        EXPECT_FALSE(d.isDeviceNotFiscalized());
        // Runs the lighter decode on the same bytes, so the two views of a bit are checked side by
        // side.
        const DatecsStatusFlagDecode flags = decodeDatecsStatusFlags(bytes);
        EXPECT_EQ(flags.commandRefused, row.refusal);
        EXPECT_EQ(flags.fiscalReceiptOpen, row.byte == 2 && row.bit == 3);
        EXPECT_EQ(flags.nonFiscalReceiptOpen, row.byte == 2 && row.bit == 5);
    }
}

TEST(StatusDecode, KnownStatesAndMessagesOfTheDocumentedCombinations) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> codes;
        DatecsStatusKnownState state;
        std::string message;
    };
    using K = DatecsStatusKnownState;
    // 0x23 in byte 0 sets bits 5, 1 and 0; GENERAL_ERROR is left out because the two refusal bits
    // already explain it. 0x30 in byte 4 sets bits 5 and 4, and the vaguer FM_FULL_OR_UNREADABLE
    // gives way to FM_FULL. 0x88 in byte 0 becomes 0x08, a bit with no name, so it turns into a
    // pending flag. 0x09 in byte 2 means an open receipt and missing paper at once, and the
    // receipt determines the state.
    const Case cases[] = {
        {"identity bits only",
         {0, 0, 0, 0, 0x06, 0x1A, 0, 0},
         {"SERIAL_AND_FM_NUMBER_SET", "TAX_NUMBER_SET", "VAT_SET", "DEVICE_FISCALIZED", "FM_FORMATTED"},
         K::None,
         "Active status flags decoded"},
        {"general error explained by two refusal bits",
         fiscalised(0, 0x23),
         {"COMMAND_CODE_INVALID", "SYNTAX_ERROR", "DEVICE_FISCALIZED"},
         K::None,
         "Command refused by status bytes: command code is invalid and syntax error"},
        {"general error alone",
         fiscalised(0, 0x20),
         {"GENERAL_ERROR", "DEVICE_FISCALIZED"},
         K::None,
         "Active status flags decoded"},
        {"fiscal memory summary with its cause",
         fiscalised(4, 0x30),
         {"FM_FULL", "DEVICE_FISCALIZED"},
         K::FiscalMemoryProblemPossible,
         "Active status flags decoded"},
        {"unmapped byte 3",
         fiscalised(3, 0x01),
         {"DEVICE_FISCALIZED", "RAW_PENDING_3"},
         K::UnknownNonZeroStatus,
         "Non-zero status bytes detected; raw status pending mapping"},
        {"bit 7 never counts",
         fiscalised(0, 0x88),
         {"DEVICE_FISCALIZED", "RAW_PENDING_0"},
         K::UnknownNonZeroStatus,
         "Non-zero status bytes detected; raw status pending mapping"},
        {"open receipt wins over paper",
         fiscalised(2, 0x09),
         {"FISCAL_RECEIPT_OPEN", "END_OF_PAPER", "DEVICE_FISCALIZED"},
         K::OpenReceiptPossible,
         "Active status flags decoded"},
        {"paper",
         fiscalised(2, 0x02),
         {"NEAR_PAPER_END", "DEVICE_FISCALIZED"},
         K::PaperProblemPossible,
         "Active status flags decoded"},
        {"unfiscalised with unmapped bits",
         {0, 0, 0, 0x01, 0, 0, 0, 0},
         {"RAW_PENDING_3", "DEVICE_NOT_FISCALIZED"},
         K::NotFiscalized,
         "Device is not fiscalized"},
        {"all clear and fiscalised", fiscalised(), {"DEVICE_FISCALIZED"}, K::None, "Active status flags decoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DatecsStatusDecode d = decodeDatecsStatus(c.bytes);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(codes(d), c.codes);
        EXPECT_EQ(d.knownState, c.state);
        EXPECT_EQ(d.message, c.message);
        // A blocking message exists exactly when a known state was found. An empty one goes with
        // None, even if flags such as GENERAL_ERROR or a refusal are active.
        EXPECT_EQ(d.blockingMessageEn.empty(), c.state == K::None);
    }

    const DatecsStatusDecode raw = decodeDatecsStatus(fiscalised(0, 0x88));
    // The raw byte keeps bit 7 as received, while the mask holds just the unmapped bits left after
    // clearing it: 0x88 against 0x08.
    EXPECT_EQ(raw.flags[1].rawByte, 0x88);
    EXPECT_EQ(raw.flags[1].mask, 0x08);
    EXPECT_FALSE(raw.flags[1].mappingConfirmed);
    EXPECT_EQ(raw.flags[1].severity, DatecsStatusSeverity::Warning);
    EXPECT_EQ(raw.flags[1].messageRo, "Octet de status necunoscut (mapare în așteptare)");
    EXPECT_EQ(raw.flags[1].messageRu, "Неизвестный статусный байт (ожидает сопоставления)");
}

TEST(StatusDecode, UnmappedBitsOfAByteFormOneFlagPerByteInByteOrder) {
    Bytes b = fiscalised();
    b[1] = 0xFF;  // mapped bits 0 and 1, unmapped 0x7C after masking bit 7
    // Bit 7 is cleared here too, so 0x81 leaves the single unmapped bit 0x01.
    b[7] = 0x81;
    const DatecsStatusDecode d = decodeDatecsStatus(b);
    // Pending flags follow all flags found through the table, DEVICE_FISCALIZED included.
    // DEVICE_NOT_FISCALIZED is the exception: in the table of combinations above it comes after
    // the pending flag.
    EXPECT_EQ(codes(d), (std::vector<std::string>{"COMMAND_NOT_PERMITTED", "EXECUTION_OVERFLOW", "DEVICE_FISCALIZED",
                                                  "RAW_PENDING_1", "RAW_PENDING_7"}));
    EXPECT_EQ(d.flags[3].mask, 0x7C);
    EXPECT_EQ(d.flags[4].mask, 0x01);
    // A refusal takes precedence in the message, even though unmapped bits are present that would
    // otherwise produce the "pending mapping" text.
    EXPECT_EQ(d.message, "Command refused by status bytes: command is not permitted");
}

TEST(StatusDecode, WrongByteCountsAndBadHexAreReportedNotDecoded) {
    // Bytes 2 and 5 hold values that would mean an open receipt on a fiscalised register. With
    // seven bytes none of that may be read, so the flags stay empty.
    const Bytes seven = {0, 0, 0x08, 0, 0, 0x08, 0};
    const DatecsStatusFlagDecode flags = decodeDatecsStatusFlags(seven);
    EXPECT_FALSE(flags.valid);
    EXPECT_FALSE(flags.fiscalReceiptOpen);
    EXPECT_TRUE(flags.activeFlags.empty());
    EXPECT_EQ(summarizeStatusFlags(flags), "status field absent or not 8 bytes (00 00 08 00 00 08 00)");
    EXPECT_TRUE(statusWarningNames(flags).empty());

    const DatecsStatusDecode d = decodeDatecsStatus(seven);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.message, "status bytes must be exactly 8 bytes");
    EXPECT_EQ(d.warnings, std::vector<std::string>{"Invalid status byte count: 7"});
    EXPECT_TRUE(d.flags.empty());
    EXPECT_EQ(d.knownState, DatecsStatusKnownState::None);
    // False although no fiscalised bit was seen: bytes that were not decoded must not pass for a
    // register that is not fiscalised.
    EXPECT_FALSE(d.isDeviceNotFiscalized());

    // One bad token discards the whole text, including the valid 80 before it, so no partial
    // status is left over.
    const DatecsStatusDecode bad = parseStatusHexText("80 8");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, "invalid hex token: 8");
    EXPECT_TRUE(bad.rawStatusBytes.empty());
    // The fourth byte, 0x81, leaves the unmapped bit 0x01, and the sixth, 0x88, marks the register
    // as fiscalised. The state is therefore the unknown non-zero one and not NotFiscalized.
    const DatecsStatusDecode good = parseStatusHexText("80 80 80 81 80 88 80 80");
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.knownState, DatecsStatusKnownState::UnknownNonZeroStatus);
}

TEST(StatusDecode, SummariesLabelsAndRefusalTexts) {
    // A label is built from byte index, bit number, code and text; the summary puts the raw bytes
    // in front and joins the labels with commas.
    const DatecsStatusFlagDecode cover = decodeDatecsStatusFlags(fiscalised(0, 0x40));
    EXPECT_EQ(formatStatusFlagLabel(cover.activeFlags[0]), "byte0.bit6 COVER_OPEN (cover is open)");
    EXPECT_EQ(summarizeStatusFlags(cover),
              "40 00 00 00 00 08 00 00: byte0.bit6 COVER_OPEN (cover is open), "
              "byte5.bit3 DEVICE_FISCALIZED (device is fiscalized)");
    // The lighter decode lists bits that are set, so all zeros gives no flags at all. The clear
    // fiscalised bit is turned into a flag only by decodeDatecsStatus.
    EXPECT_EQ(summarizeStatusFlags(decodeDatecsStatusFlags(Bytes(8, 0))),
              "no active status flags (00 00 00 00 00 00 00 00)");

    // A refusal with no refusal bit: the list is simply empty.
    EXPECT_EQ(describeDeviceRefusal(decodeDatecsStatusFlags(Bytes(8, 0)), 48),
              "device refused DATECS command 48 without an error code: ; status no active status flags "
              "(00 00 00 00 00 00 00 00)");
    // 0x03 sets bits 1 and 0 of byte 0, the invalid command code and the syntax error, which the
    // text joins with "and".
    Bytes refusedInReceipt = fiscalised(0, 0x03);
    refusedInReceipt[2] = 0x28;  // fiscal and non-fiscal receipt open: the fiscal one is named
    const DatecsStatusFlagDecode r = decodeDatecsStatusFlags(refusedInReceipt);
    EXPECT_EQ(codes(r.refusalFlags), (std::vector<std::string>{"COMMAND_CODE_INVALID", "SYNTAX_ERROR"}));
    const std::string text = describeDeviceRefusal(r, 49);
    // rfind with position 0 can match only at the start, so this tests for a prefix without fixing
    // the rest of the status text.
    EXPECT_EQ(text.rfind("device refused DATECS command 49 without an error code: command code is invalid and "
                         "syntax error; status 03 00 28 ",
                         0),
              0u)
        << text;
    EXPECT_TRUE(text.ends_with("; a fiscal receipt is still open on the device")) << text;
    EXPECT_TRUE(describeDeviceRefusal(decodeDatecsStatusFlags(fiscalised(2, 0x20)), 38)
                    .ends_with("; a non-fiscal receipt is still open on the device"));

    // 0x14 in byte 2 sets bits 4 and 2, and 0x08 in byte 4 sets bit 3. The list picks these
    // conditions by code, not by severity: one of them is merely Info in the table above, and
    // DEVICE_FISCALIZED is left out although it is active.
    Bytes capacity = fiscalised(2, 0x14);
    capacity[4] = 0x08;
    EXPECT_EQ(statusWarningNames(decodeDatecsStatusFlags(capacity)),
              (std::vector<std::string>{"ej_nearly_full", "ej_full", "fm_fewer_than_60_reports"}));
}

TEST(StatusDecode, NamesOutsideTheirRangesAreUnknown) {
    EXPECT_EQ(datecsStatusKnownStateName(DatecsStatusKnownState::ZReportRequired24h), "ZReportRequired24h");
    // The cast produces a value without a name; the lookup must return a text for it, since a
    // report prints whatever state it is given.
    EXPECT_EQ(datecsStatusKnownStateName(static_cast<DatecsStatusKnownState>(42)), "Unknown");
    EXPECT_EQ(datecsStatusSeverityName(DatecsStatusSeverity::Critical), "Critical");
    EXPECT_EQ(datecsStatusSeverityName(static_cast<DatecsStatusSeverity>(-1)), "Unknown");

    // Filled in by hand, because this test is about the closing block of the report and not about
    // any status bytes that lead to the state.
    DatecsStatusDecode z;
    z.ok = true;
    z.knownState = DatecsStatusKnownState::ZReportRequired24h;
    EXPECT_TRUE(formatDatecsStatusReport(z).ends_with(
        "\nWarnings:\n- none\n\nDEVICE BLOCKING STATE DETECTED\nDo not run Z automatically.\n"));
}

TEST(StatusDecode, ResponseDecodeNeedsAWrappedFrameWithStatusBytes) {
    // The eight bytes between 0x04 and 0x05 are the status field. The 0x88 among them is the
    // seventh, index 6, so byte 5 keeps its fiscalised bit clear. No response data comes before
    // the field, hence the empty data text.
    const Bytes answer = {0x01, 0x30, 0x30, 0x33, 0x33, 0x20, 0x30, 0x30, 0x34, 0x3A, 0x04, 0x80, 0x80,
                          0x80, 0x80, 0x80, 0x80, 0x88, 0x80, 0x05, 0x30, 0x35, 0x3C, 0x35, 0x03};
    const DatecsResponseDecode ok = decodeDatecsResponse(parseDatecsV1Response(answer));
    EXPECT_TRUE(ok.ok);
    EXPECT_TRUE(ok.parseOk);
    EXPECT_EQ(ok.statusBytesHex, "80 80 80 80 80 80 88 80");
    EXPECT_EQ(ok.responseDataHex, "");
    EXPECT_EQ(ok.statusDecode.knownState, DatecsStatusKnownState::NotFiscalized);  // byte 5 is 0x80
    EXPECT_TRUE(ok.errors.empty());
    const std::string report = formatDatecsResponseReport(ok);
    // The response report has its own header, then embeds the full status report and closes with
    // the errors and warnings of the response, whose headings differ from those of the embedded
    // part.
    EXPECT_EQ(report.rfind("DATECS status report\nok=yes\nparseOk=yes\nresponseDataHex=\n"
                           "statusBytesHex=80 80 80 80 80 80 88 80\n\nDATECS status bytes decode\nok=yes\n",
                           0),
              0u);
    EXPECT_TRUE(report.ends_with("\nReport errors:\n- none\n\nReport warnings:\n- none\n"));

    // A single control byte is not a wrapped frame, so neither flag is set and the parser's own
    // explanation is passed on as the error.
    const DatecsResponseDecode nak = decodeDatecsResponse(parseDatecsV1Response(Bytes{0x15}));
    EXPECT_FALSE(nak.ok);
    EXPECT_FALSE(nak.parseOk);
    EXPECT_EQ(nak.errors, std::vector<std::string>{"single-byte control response: NAK"});

    // A default-constructed parse result has failed without giving a reason; the decode then
    // supplies a general error so that the list is not empty.
    DatecsV1ResponseParse silent;
    EXPECT_EQ(decodeDatecsResponse(silent).errors, std::vector<std::string>{"V1 response parse failed"});

    DatecsV1ResponseParse noStatus;
    // Both fields are set because the decode asks for a successful parse and a wrapped frame. The
    // status bytes stay empty, which leaves exactly one thing missing.
    noStatus.ok = noStatus.isWrappedFrame = true;
    noStatus.warnings = {"w1"};
    const DatecsResponseDecode missing = decodeDatecsResponse(noStatus);
    EXPECT_FALSE(missing.ok);
    // parseOk and ok differ here: the frame itself was readable, but without status bytes the
    // answer cannot be judged.
    EXPECT_TRUE(missing.parseOk);
    EXPECT_EQ(missing.errors, std::vector<std::string>{"No status bytes in parsed response"});
    EXPECT_EQ(missing.warnings, std::vector<std::string>{"w1"});

    // Copies the previous result, so the warning w1 comes along. The status decode's message
    // becomes the error, and its own warning is appended after w1.
    DatecsV1ResponseParse shortStatus = noStatus;
    shortStatus.statusBytes = {0x80, 0x80};
    const DatecsResponseDecode bad = decodeDatecsResponse(shortStatus);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.errors, std::vector<std::string>{"status bytes must be exactly 8 bytes"});
    EXPECT_EQ(bad.warnings, (std::vector<std::string>{"w1", "Invalid status byte count: 2"}));
}

}  // namespace
}  // namespace zlv::device::datecs
