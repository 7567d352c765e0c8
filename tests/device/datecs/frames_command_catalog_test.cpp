/*
 * Holds a second, hand-written copy of the command catalog and checks the real one against it,
 * entry by entry and in order. The same rows then check the table report, while further tests
 * cover what goes with the catalog: lookups, safety classes, guards for the Z report and the
 * drawer, wait limits, offline frame building and the smoke test plan. Codes outside the catalog
 * are expected to count as not read-only. A new command needs a row at its place in the table, a
 * pair in the list of named codes and a new count in the table report's heading.
 */
#include "device/datecs/command_catalog.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace zlv::device::datecs {
namespace {

// Rows stand in the catalog's own order, ascending by code, because the tests pair row i with
// entry i and with table line i + 2.
struct Row {
    std::int32_t code;
    const char* name;
    const char* description;
    // Kept as the printed name, so comparing it also covers datecsCommandSafetyName. Every text
    // but SafeReadOnly makes the command count as not read-only.
    const char* safety;
    // True for 50, 62, 74, 76 and 100, the same five codes the smoke test plan has to list.
    bool smoke;
    // Cannot be derived from safety: 70 and 80 are both Service, but only 70 is marked. A marked
    // row must not be SafeReadOnly.
    bool fiscal;  // may change the register's fiscal state
};

// The catalog as the operators' documentation lists it.
const Row kRows[] = {
    {33, "ClearExternalDisplay", "Clear the external customer display (protocol 1.12 section 4.1)", "Service", false,
     false},
    {35, "DisplayLowerLine", "Display text on the second line of the external display (protocol 1.12 section 4.2)",
     "Service", false, false},
    {38, "OpenNonFiscalReceipt", "Open a non-fiscal receipt", "FiscalMutation", false, true},
    {39, "CloseNonFiscalReceipt", "Close a non-fiscal receipt", "FiscalMutation", false, true},
    {42, "PrintNonFiscalText", "Print free non-fiscal text inside an open non-fiscal receipt", "FiscalMutation", false,
     true},
    {47, "DisplayUpperLine", "Display text on the upper line of the external display (protocol 1.12 section 4.9)",
     "Service", false, false},
    {48, "OpenFiscalReceipt", "Open a fiscal receipt for an operator, password and till", "FiscalMutation", false,
     true},
    {49, "SaleItem", "Register the sale of an item in the open fiscal receipt", "FiscalMutation", false, true},
    {50, "VatRates", "Return the active VAT rates (TaxA..TaxG)", "SafeReadOnly", true, false},
    {51, "Subtotal", "Subtotal of the open fiscal receipt, with an optional discount or surcharge on it",
     "FiscalMutation", false, true},
    {53, "Payment", "Register a payment and calculate the total of the open fiscal receipt", "FiscalMutation", false,
     true},
    {54, "PrintFiscalText", "Print fiscal text line inside open receipt", "FiscalMutation", false, true},
    {56, "CloseFiscalReceipt", "Close the fiscal receipt once it is paid in full", "FiscalMutation", false, true},
    {60, "CancelFiscalReceipt", "Cancel the open fiscal receipt", "FiscalMutation", false, true},
    {61, "SetDateTime", "Set fiscal device date/time", "DeviceStateChange", false, true},
    {62, "ReadDateTime", "Read fiscal device date/time", "SafeReadOnly", true, false},
    {69, "XZReport", "Daily financial report: X reads the totals, Z also closes the shift", "Report", false, true},
    {70, "CashInOut", "Cash in or cash out: a service amount put into or taken from the till", "Service", false, true},
    {74, "Status", "Read the register's status bytes", "SafeReadOnly", true, false},
    {76, "ReceiptStatus", "Read receipt/open transaction status", "SafeReadOnly", true, false},
    {80, "PlaySound", "Play sound (protocol 1.12 section 4.32)", "Service", false, false},
    {84, "PrintBarcode", "Print a barcode or QR code inside the open fiscal receipt", "FiscalMutation", false, true},
    {90, "DiagnosticsInfo", "Read the register's identity: model, firmware revision, serial and fiscal-memory number",
     "SafeReadOnly", false, false},
    {100, "ErrorText", "Read error text / last error information (conservative placeholder)", "SafeReadOnly", true,
     false},
    {103, "ExtendedStatus", "Extended status placeholder", "SafeReadOnly", false, false},
    {106, "OpenDrawer", "Open cash drawer (protocol 1.12 section 4.50)", "Drawer", false, false},
    {109, "PrintLastReceiptCopy", "Print a copy of the last document", "Service", false, false},
    {110, "LastSentDoc", "MEV related / last sent document placeholder", "SafeReadOnly", false, false},
    {123, "DeviceInfo", "Device info / last receipt placeholder", "SafeReadOnly", false, false},
    {125, "PrintDocumentFromEj", "Print a document from the electronic journal (protocol 1.12 section 4.58.4)",
     "Service", false, false},
    {146, "Statex", "STATEX placeholder", "SafeReadOnly", false, false},
    {255, "VariablesDiagnostics", "Read a register parameter by its name and index", "SafeReadOnly", false, false},
};

TEST(DatecsCatalog, EveryEntryAndItsReport) {
    const auto& catalog = datecsCommandCatalog();
    // Fatal on a mismatch, since the loop indexes kRows up to the catalog's size and a longer
    // catalog would read past the array.
    ASSERT_EQ(catalog.size(), std::size(kRows));
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        const auto& e = catalog[i];
        const Row& r = kRows[i];
        // Adds the command code to every failure message of this pass, as the checks below do not
        // print it themselves.
        SCOPED_TRACE(r.code);
        EXPECT_EQ(e.commandCode, r.code);
        EXPECT_EQ(e.name, r.name);
        EXPECT_EQ(e.description, r.description);
        EXPECT_EQ(datecsCommandSafetyName(e.safety), r.safety);
        EXPECT_TRUE(e.implementedOfflineBuilder);
        EXPECT_EQ(e.allowedForRealDeviceSmokeTest, r.smoke);
        // Only 61, which sets the clock, asks for a confirmation, and only then is there an action
        // word.
        EXPECT_EQ(e.requiresExplicitConfirmation, r.code == 61);
        EXPECT_EQ(e.confirmedAction, r.code == 61 ? "TIME_SYNC" : "");
        EXPECT_FALSE(e.notes.empty());

        // The report has one key=value line per field in a fixed order. The confirmedAction line
        // is left out, not left blank, when no confirmation is needed. The notes are taken from
        // the entry itself, so their wording is not checked here but in NotesThatCarryRules.
        std::string expected =
            "commandCode=" + std::to_string(r.code) + "\nname=" + r.name + "\ndescription=" + r.description +
            "\nsafety=" + r.safety +
            "\nimplementedOfflineBuilder=yes\nallowedForRealDeviceSmokeTest=" + (r.smoke ? "yes" : "no") + "\n" +
            (r.code == 61 ? "requiresExplicitConfirmation=yes\nconfirmedAction=TIME_SYNC\n"
                          : "requiresExplicitConfirmation=no\n") +
            "notes=" + e.notes + "\n";
        EXPECT_EQ(formatDatecsCommandCatalogEntry(e), expected);
        EXPECT_EQ(findDatecsCommand(r.code)->name, r.name);
        // Being not read-only is wider than changing fiscal state: 106 opens the drawer and has no
        // fiscal mark, yet it is not read-only.
        EXPECT_EQ(isDatecsCommandNotReadOnly(r.code), std::string(r.safety) != "SafeReadOnly");
        EXPECT_EQ(e.changesFiscalState, r.fiscal);
        EXPECT_EQ(datecsCommandChangesFiscalState(r.code), r.fiscal);
        // What may change fiscal state is never a read the read-only tools send.
        if (r.fiscal) EXPECT_TRUE(isDatecsCommandNotReadOnly(r.code));
    }
    // A command the catalog does not know may do anything.
    for (const std::int32_t code : {0, 34, 52, 256, -1}) EXPECT_TRUE(datecsCommandChangesFiscalState(code)) << code;
}

// Some notes state conditions for sending a command, such as which guard to call first, so
// rewording one of those parts fails here although no behaviour changes.
TEST(DatecsCatalog, NotesThatCarryRules) {
    // Literal backslash-t in payload descriptions, not a TAB.
    EXPECT_NE(findDatecsCommand(106)->notes.find("Payload mSec\\t is required (0..65535). Default 150\\t"),
              std::string::npos);
    EXPECT_NE(findDatecsCommand(69)->notes.find("call evaluateDatecsZReportCommand first."), std::string::npos);
    // By this formula nZrep 12 and nFNum 345 give DocNum 120345; the last four digits are nFNum as
    // long as it stays below 10000.
    EXPECT_NE(findDatecsCommand(125)->notes.find("DocNum = nZrep * 10000 + nFNum from command 56"), std::string::npos);
    for (const std::int32_t code : {48, 49, 53, 56, 60}) {
        EXPECT_EQ(findDatecsCommand(code)->notes, "Fiscal mutation. Not allowed for first real-device smoke test.");
    }
    for (const std::int32_t code : {90, 103, 110, 123, 146, 255}) {
        EXPECT_EQ(findDatecsCommand(code)->notes, "Allowed only after verification against real DATECS firmware.");
    }
    // Extends the rule on literal backslash-t to every entry, so a new note with a single
    // backslash in its source text fails here.
    for (const auto& e : datecsCommandCatalog()) EXPECT_EQ(e.notes.find('\t'), std::string::npos) << e.commandCode;

    // Notes with fixed wording, exactly; the others begin with their fixed part.
    const struct {
        std::int32_t code;
        const char* notes;
        // When false, the text is only the beginning of the note, and what follows it may change
        // without failing the test.
        bool exact;
    } fixed[] = {
        {33,
         "Side-effect service command for Olvetra W with empty parameters. Payload is empty. Protocol-sourced; "
         "not production-proven",
         false},
        {35,
         "Side-effect service command for Olvetra W second field. Payload Text\\t, max 20 chars. "
         "Protocol-sourced; not production-proven",
         false},
        {38, "Olvetra Y. Empty payload.", false},
        {39, "Closes the non-fiscal receipt opened by 38. Empty payload.", false},
        {42,
         "Olvetra N. Tab fields Text,Bold,Italic,Height,Underline,Alignment,Condensed with trailing tab; "
         "Condensed is 0.",
         false},
        {47,
         "Side-effect service command for Olvetra W first field. Payload Text\\t, max 20 chars. "
         "Protocol-sourced; not production-proven",
         false},
        {50,
         "Protocol 1.12: empty request; answer TaxA..TaxG TAB fields. 0.00..99.99 enabled, 100.00 exempt, "
         "100.01 disabled.",
         true},
        {54, "Fiscal text line for Olvetra P command.", true},
        {61, "Build-only in v0.0.37. Do not send to real device. Command is not used on BC-50 per protocol note.",
         true},
        {62, "Read-only clock diagnostics. Allowed for clock drift check before fiscal receipt.", true},
        {69, "Report command. Payload X\\t or Z\\t", false},
        {70, "Service command. Not allowed automatically in smoke plan.", true},
        {74, "Allowed for first real-device smoke test after transport is implemented.", true},
        {76, "Read-only receipt status diagnostics before fiscal receipt.", true},
        {80,
         "Olvetra B. Payload Hz\\t mSec\\t. Default 250\\t1150\\t from the protocol example. Protocol-sourced; "
         "not present in",
         false},
        {100, "Allowed for first real-device smoke test after transport is implemented.", true},
        {106,
         "Olvetra O. Payload mSec\\t is required (0..65535). Default 150\\t from the protocol example. ErrorCode "
         "0 means the impulse was sent, not that the drawer opened. Must not be sent while a fiscal or "
         "non-fiscal document is open; call evaluateDatecsDrawerCommand first.",
         true},
        {125,
         "Olvetra D uses option 3, DocNum = nZrep * 10000 + nFNum from command 56 (or command 76 "
         "FNumberRep/FNumber when D is standalone), RecType 1 (fiscal). Prints paper from EJ; does not change "
         "fiscal registers. Failure after a successful close is non-fatal. Do not auto-retry. Hardware "
         "acceptance of this mapping is pending.",
         true},
    };
    for (const auto& f : fixed) {
        const std::string notes = findDatecsCommand(f.code)->notes;
        if (f.exact) {
            EXPECT_EQ(notes, f.notes) << f.code;
        } else {
            // With start position 0, rfind can match only at the very beginning, so this is a
            // prefix test: 0 means a match, npos none.
            EXPECT_EQ(notes.rfind(f.notes, 0), 0u) << f.code << ": " << notes;
        }
    }
    const std::string copy = findDatecsCommand(109)->notes;
    EXPECT_NE(copy.find("Olvetra D no longer emits this code; D uses command 125 option 3. Kept for 350 pass-through. "
                        "Failure after a successful close is non-fatal."),
              std::string::npos);
    EXPECT_NE(
        findDatecsCommand(69)->notes.find("Z must not be sent while a fiscal or non-fiscal document is open; call "
                                          "evaluateDatecsZReportCommand first."),
        std::string::npos);
}

TEST(DatecsCatalog, TableReport) {
    const std::string text = formatDatecsCommandCatalog();
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One heading, one line of column names and one line per row make 32 + 2 = 34. Fatal on a
    // mismatch, because the lines are then read by index.
    ASSERT_EQ(lines.size(), std::size(kRows) + 2);
    // The count is written out here, so it has to be changed by hand together with the catalog.
    EXPECT_EQ(lines[0], "DATECS command catalog (32 entries)");
    EXPECT_EQ(lines[1], "code\tname\tsafety\tfirstSmokeAllowed");
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& r = kRows[i];
        EXPECT_EQ(lines[i + 2],
                  std::to_string(r.code) + "\t" + r.name + "\t" + r.safety + "\t" + (r.smoke ? "yes" : "no"));
    }
    // getline gives the same lines with or without a final newline, so the ending needs a check of
    // its own.
    EXPECT_EQ(text.back(), '\n');
}

// Code 34 lies between known codes but has no entry: the lookup comes back empty, and the code
// counts as not read-only. The predicate can therefore be asked about any code without a lookup
// first.
TEST(DatecsCatalog, LookupsAndClasses) {
    EXPECT_FALSE(findDatecsCommand(34).has_value());
    EXPECT_TRUE(isDatecsCommandNotReadOnly(34));
    EXPECT_TRUE(isDatecsCommandNotReadOnly(-1));
    const auto unknown = unknownDatecsCommandEntry(34);
    EXPECT_EQ(unknown.commandCode, 34);
    EXPECT_EQ(unknown.name, "Unknown");
    EXPECT_EQ(unknown.description, "Unknown DATECS command code");
    EXPECT_EQ(unknown.safety, DatecsCommandSafety::Unknown);
    EXPECT_EQ(unknown.notes, "Not present in catalog.");

    // A number cast to the enum need not be one of its named values; a negative and a large one
    // must both fall back to Unknown.
    EXPECT_EQ(datecsCommandSafetyName(static_cast<DatecsCommandSafety>(99)), "Unknown");
    EXPECT_EQ(datecsCommandSafetyName(static_cast<DatecsCommandSafety>(-1)), "Unknown");

    // Runs past 255, the highest code in the catalog, to show that no other code slips into either
    // group. Cancelling with 60 counts as a close.
    for (int code = 0; code < 300; ++code) {
        EXPECT_EQ(isDatecsReceiptOpenCommand(code), code == 48 || code == 38) << code;
        EXPECT_EQ(isDatecsReceiptCloseCommand(code), code == 39 || code == 56 || code == 60) << code;
    }
}

// Both guards take one flag, whether a receipt is open, and refuse with a reason when it is set.
// An allowed Z report carries an empty reason.
TEST(DatecsCatalog, GuardsPayloadAndWaitLimits) {
    EXPECT_TRUE(evaluateDatecsZReportCommand(false).allowed);
    EXPECT_EQ(evaluateDatecsZReportCommand(false).reason, "");
    EXPECT_FALSE(evaluateDatecsZReportCommand(true).allowed);
    EXPECT_EQ(evaluateDatecsZReportCommand(true).reason, "a Z report cannot be taken while a receipt is open");
    EXPECT_TRUE(evaluateDatecsDrawerCommand(false).allowed);
    EXPECT_EQ(evaluateDatecsDrawerCommand(true).reason, "the drawer cannot be opened while a receipt is open");

    // Milliseconds outside 0..65535 are clamped, not rejected: -5 becomes 0 and 70000 becomes
    // 65535. The TAB ends the field and belongs to the payload.
    const struct {
        std::int32_t ms;
        const char* payload;
    } drawer[] = {{150, "150\t"}, {0, "0\t"}, {-5, "0\t"}, {65535, "65535\t"}, {70000, "65535\t"}, {INT32_MIN, "0\t"}};
    for (const auto& d : drawer) EXPECT_EQ(buildOpenDrawerPayload(d.ms), d.payload) << d.ms;

    // Some codes have a limit of their own. 69 gets the same 60000 ms as 0, which is no catalog
    // code, while 71, 94 and 95 have longer limits without being in the catalog.
    const struct {
        std::int32_t code;
        std::int32_t ms;
    } waits[] = {{70, 30000}, {71, 360000}, {94, 300000}, {95, 300000}, {125, 300000}, {69, 60000}, {0, 60000}};
    for (const auto& w : waits) EXPECT_EQ(datecsExtendedWaitLimitMs(w.code), w.ms) << w.code;

    // Two frames per whole 60 ms, not one per 30 ms: 119 / 60 is 1, which gives 2 frames, and 59 /
    // 60 is 0, which gives none. A negative limit gives 0 as well, where the bare arithmetic would
    // give -2 for -60.
    const struct {
        std::int32_t ms;
        std::int32_t frames;
    } syn[] = {{60000, 2000}, {30000, 1000}, {360000, 12000}, {300000, 10000}, {59, 0}, {0, 0}, {-60, 0}, {119, 2}};
    for (const auto& s : syn) EXPECT_EQ(maxSynKeepAliveFrames(s.ms), s.frames) << s.ms;
}

TEST(DatecsCatalog, OfflineBuild) {
    // An unknown code yields no frame, yet the report still prints all its lines, with empty hex
    // fields and a zeroed frame description.
    const auto unknown = buildCatalogCommandFrame({34, "x", 0});
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(formatCatalogCommandBuildReport(unknown),
              "ok=no\nmessage=Unknown DATECS command code; offline build rejected\ncommandCode=34\n"
              "commandName=Unknown\nsafety=Unknown\ndescription=Unknown DATECS command code\n"
              "allowedForRealDeviceSmokeTest=no\npayloadHex=\nrawFrameHex=\nprintablePreview=\n"
              "frameDescription=commandCode=0, sequence=0x0, payloadBytes=0, rawBytes=0\n");

    // In the frame 4A is 74, the command code, and 20 is the sequence that the description
    // repeats, though the request ends in 0. The last byte, 6C, equals the XOR of 03, 20, 4A and
    // 05. In the preview 01, 03 and 05 become dots.
    const auto status = buildCatalogCommandFrame({74, "", 0});
    EXPECT_TRUE(status.ok);
    EXPECT_EQ(formatCatalogCommandBuildReport(status),
              "ok=yes\nmessage=Offline DATECS command frame built for catalog entry Status\ncommandCode=74\n"
              "commandName=Status\nsafety=SafeReadOnly\n"
              "description=Read the register's status bytes\n"
              "allowedForRealDeviceSmokeTest=yes\npayloadHex=\nrawFrameHex=01 03 20 4A 05 6C\n"
              "printablePreview=.. J.l\n"
              "frameDescription=commandCode=74, sequence=0x20, payloadBytes=0, rawBytes=6\n");

    const auto sale = buildCatalogCommandFrame({49, "Bread\t1\t1.50\t", 0});
    EXPECT_TRUE(sale.ok);
    // A fiscal command is still built offline, but its message names the safety class and says
    // that no hardware is touched, which the message for Status does not.
    EXPECT_EQ(sale.message,
              "Offline DATECS command frame built for catalog entry SaleItem (FiscalMutation; metadata only, no "
              "hardware I/O)");

    // The request of 48 carries the operator's password, so the report must hide the bytes in each
    // of the three places where they would appear, even though the build succeeds.
    const auto open = buildCatalogCommandFrame({48, "1\t4321\t1\t", 0});
    EXPECT_TRUE(open.ok);
    const std::string report = formatCatalogCommandBuildReport(open);
    EXPECT_NE(report.find("payloadHex=<redacted-cmd48-request>\nrawFrameHex=<redacted-cmd48-request>\n"
                          "printablePreview=<redacted-cmd48-request>\n"),
              std::string::npos);
    // Catches only the plain digits. In hex they would read 34 33 32 31, which is covered by the
    // check above, as it requires the marker in place of the bytes.
    EXPECT_EQ(report.find("4321"), std::string::npos);
    // Without a payload its hex line stays blank, but the frame and the preview are still
    // redacted: for those two the command code decides, not the content.
    const std::string empty48 = formatCatalogCommandBuildReport(buildCatalogCommandFrame({48, "", 0}));
    EXPECT_NE(
        empty48.find("payloadHex=\nrawFrameHex=<redacted-cmd48-request>\nprintablePreview=<redacted-cmd48-request>\n"),
        std::string::npos);
}

TEST(DatecsCatalog, SmokeTestPlan) {
    const auto steps = datecsSmokeTestSteps();
    ASSERT_EQ(steps.size(), 5u);
    // These are the rows of kRows with smoke set, in the same order, so the plan and that flag
    // have to change together.
    const std::int32_t codes[] = {50, 62, 74, 76, 100};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].commandCode, codes[i]);
        EXPECT_TRUE(steps[i].requiresRealDevice && steps[i].safeFirstRun);
    }
    const std::string plan = formatDatecsSmokeTestPlan();
    // Compares only the beginning, up to the separator after the first step, which fixes the
    // heading, the step count and the layout of one step.
    EXPECT_EQ(
        plan.rfind("DATECS real-device smoke test plan\nPlan only. No hardware I/O.\n"
                   "These steps are documentation placeholders for a future verified transport release.\n\n"
                   "safeFirstRunSteps=5\n---\ncommandCode=50\nname=VatRates\n"
                   "purpose=Return the active VAT rates (TaxA..TaxG)\nrequiresRealDevice=yes\nsafeFirstRun=yes\n---\n",
                   0),
        0u);
    EXPECT_NE(plan.find("\n\nExcluded from first smoke run (examples):\n- 49 SaleItem (FiscalMutation)\n"
                        "- 56 CloseFiscalReceipt (FiscalMutation)\n- 106 OpenDrawer (Drawer)\n"),
              std::string::npos);
}

// Every thread must get the address of the same object; a different address would mean that more
// than one catalog was handed out.
TEST(DatecsCatalog, FirstUseFromManyThreadsSeesOneCatalog) {
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes only its own element, and the vector no longer grows, so no lock is
        // needed. The index is copied because the loop goes on changing it.
        threads.emplace_back([&seen, i] { seen[i] = &datecsCommandCatalog(); });
    }
    // Joining comes before the results are read, and a thread destroyed while still joinable would
    // end the program.
    for (auto& t : threads) t.join();
    for (const void* p : seen) EXPECT_EQ(p, seen[0]);
}

// Reading is lenient, unlike that of device error codes: leading blanks and a plus sign are
// accepted, and text after the digits is ignored, so 48abc still means 48. Text without digits, a
// number too large for int32 and a number without an entry all give an empty name. The minus sign
// counts, so -48 does not find 48.
TEST(DatecsCatalog, CommandNameOfCodeText) {
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"48", "OpenFiscalReceipt"},
        {"  +48", "OpenFiscalReceipt"},
        {"48abc", "OpenFiscalReceipt"},
        {"", ""},
        {"abc", ""},
        {"9999", ""},
        {"99999999999", ""},
        {"-48", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(commandNameOfCodeText(c.text), c.name) << c.text;
}

// Every catalog entry has its named code, under the catalog's name.
TEST(DatecsCommandCatalog, NamedCodesAreTheCatalogsEntries) {
    // Each pair is looked up by its code, so the order of this list does not matter.
    const std::pair<std::int32_t, const char*> named[] = {
        {kCmdClearExternalDisplay, "ClearExternalDisplay"},
        {kCmdDisplayLowerLine, "DisplayLowerLine"},
        {kCmdOpenNonFiscalReceipt, "OpenNonFiscalReceipt"},
        {kCmdCloseNonFiscalReceipt, "CloseNonFiscalReceipt"},
        {kCmdPrintNonFiscalText, "PrintNonFiscalText"},
        {kCmdDisplayUpperLine, "DisplayUpperLine"},
        {kCmdOpenFiscalReceipt, "OpenFiscalReceipt"},
        {kCmdSaleItem, "SaleItem"},
        {kCmdVatRates, "VatRates"},
        {kCmdSubtotal, "Subtotal"},
        {kCmdPayment, "Payment"},
        {kCmdPrintFiscalText, "PrintFiscalText"},
        {kCmdCloseFiscalReceipt, "CloseFiscalReceipt"},
        {kCmdCancelFiscalReceipt, "CancelFiscalReceipt"},
        {kCmdSetDateTime, "SetDateTime"},
        {kCmdReadDateTime, "ReadDateTime"},
        {kCmdXZReport, "XZReport"},
        {kCmdCashInOut, "CashInOut"},
        {kCmdStatus, "Status"},
        {kCmdReceiptStatus, "ReceiptStatus"},
        {kCmdPlaySound, "PlaySound"},
        {kCmdPrintBarcode, "PrintBarcode"},
        {kCmdDiagnosticsInfo, "DiagnosticsInfo"},
        {kCmdErrorText, "ErrorText"},
        {kCmdExtendedStatus, "ExtendedStatus"},
        {kCmdOpenDrawer, "OpenDrawer"},
        {kCmdPrintLastReceiptCopy, "PrintLastReceiptCopy"},
        {kCmdLastSentDoc, "LastSentDoc"},
        {kCmdDeviceInfo, "DeviceInfo"},
        {kCmdPrintDocumentFromEj, "PrintDocumentFromEj"},
        {kCmdStatex, "Statex"},
        {kCmdVariablesDiagnostics, "VariablesDiagnostics"},
    };
    // With the lookups below this covers both directions: 32 different names are all found, and
    // equal sizes leave no catalog entry without a named code.
    ASSERT_EQ(std::size(named), datecsCommandCatalog().size());
    for (const auto& [code, name] : named) {
        const auto entry = findDatecsCommand(code);
        // Fatal when the code is not found, because the next check dereferences the result.
        ASSERT_TRUE(entry.has_value()) << code;
        EXPECT_EQ(entry->name, name) << code;
    }
}

}  // namespace
}  // namespace zlv::device::datecs
