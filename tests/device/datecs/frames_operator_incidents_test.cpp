/*
 * Looks up catalog entries by device error code or by text key and compares what comes back with
 * literal expected values. A lookup returns an optional, so the tests assert that it holds an
 * entry before they read its fields or ask it for text. Titles, messages and actions are picked by
 * a language string and come back as UTF-16, which is turned into UTF-8 to match the literals
 * here. The tests share no state, so their order does not matter.
 */
#include "device/datecs/operator_incidents.h"

#include <gtest/gtest.h>

#include "core/util/text.h"

namespace zlv::device::datecs {
namespace {

std::string utf8(const std::u16string& s) { return core::encodeUtf8(s); }

// Both lookups must land on the same entry. The last row stores code 0, so it is reachable by key
// alone: the code lookup is skipped for it and is expected to miss further down.
TEST(OperatorIncidents, LookupByDeviceErrorAndKey) {
    const struct {
        std::int32_t code;
        const char* key;
        std::int32_t category, mutationSafety, retryPolicy;
        bool a, b, c;
    } rows[] = {
        {-111024, "z_report_required_24h", 1, 0, 1, true, true, true},
        {-110210, "mev_blocked_72h", 8, 0, 1, true, true, true},
        {-110204, "nap_empty_data", 9, 1, 3, true, true, true},
        {-112005, "command_not_permitted_112005", 12, 1, 0, false, true, true},
        {-102000, "open_fiscal_receipt_102000", 12, 0, 3, false, true, true},
        {0, "ambiguous_post_mutation", 13, 2, 3, true, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        const auto byKey = findOperatorIncidentByKey(r.key);
        ASSERT_TRUE(byKey.has_value());
        EXPECT_EQ(byKey->deviceErrorCode, r.code);
        EXPECT_EQ(byKey->category, r.category);
        EXPECT_EQ(byKey->mutationSafety, r.mutationSafety);
        EXPECT_EQ(byKey->retryPolicy, r.retryPolicy);
        EXPECT_EQ(byKey->flagA, r.a);
        EXPECT_EQ(byKey->flagB, r.b);
        EXPECT_EQ(byKey->flagC, r.c);
        // The note is required even where the operator texts are blank, as with nap_empty_data.
        EXPECT_FALSE(byKey->technicalNote.empty());
        if (r.code != 0) {
            const auto byCode = findOperatorIncidentByDeviceError(r.code);
            ASSERT_TRUE(byCode.has_value());
            EXPECT_EQ(byCode->key, r.key);
        }
    }
    // The code lookup is exact: -111025 sits right beside the catalogued -111024 and still misses.
    // Code 0 must miss too, although ambiguous_post_mutation stores 0.
    for (const std::int32_t none : {0, -102002, -111025, 1})
        EXPECT_FALSE(findOperatorIncidentByDeviceError(none)) << none;
    // Keys match byte for byte. Upper case, an empty string and a trailing space each miss, so a
    // caller has to pass the key unaltered.
    for (const char* none : {"Z_REPORT_REQUIRED_24H", "", "mev_blocked_72h ", "unknown"}) {
        EXPECT_FALSE(findOperatorIncidentByKey(none)) << none;
    }
}

TEST(OperatorIncidents, TextsInTheThreeLanguages) {
    const auto z = findOperatorIncidentByDeviceError(-111024);
    ASSERT_TRUE(z);
    EXPECT_EQ(utf8(z->title("en")), "Z report required");
    EXPECT_EQ(utf8(z->title("ro")), "Este necesar raportul Z");
    EXPECT_EQ(utf8(z->title("ru")), "Требуется Z-отчёт");
    // An unlisted language and an empty one both fall back to the Russian text instead of
    // returning nothing.
    EXPECT_EQ(utf8(z->title("de")), "Требуется Z-отчёт");
    EXPECT_EQ(utf8(z->title("")), "Требуется Z-отчёт");
    EXPECT_EQ(utf8(z->message("en")),
              "The register will not accept new receipts: more than 24 hours without a Z report.");
    EXPECT_EQ(utf8(z->message("ro")),
              "Aparatul de casă nu acceptă bonuri noi: au trecut peste 24 de ore fără raport Z.");
    EXPECT_EQ(utf8(z->actions("ru")), "Снять Z-отчёт; Проверить снова; Открыть папку журналов; Оставить остановленным");

    const auto mev = findOperatorIncidentByKey("mev_blocked_72h");
    ASSERT_TRUE(mev);
    EXPECT_EQ(utf8(mev->title("en")), "The register is blocked");
    EXPECT_EQ(utf8(mev->message("en")),
              "Communication with the MEV server was missing for more than 72 hours. The register refused the "
              "operation before opening a receipt.");
    // The literal is cut after \x9C because a hex escape takes in as many hex digits as follow,
    // and the C of "Check" is one.
    EXPECT_EQ(utf8(mev->actions("en")),
              "Restore the register's MEV connection and press \xE2\x80\x9C"
              "Check again\xE2\x80\x9D. If the block is "
              "cleared, Zelvane automatically retries this same job.");
    EXPECT_EQ(
        utf8(mev->actions("ro")),
        "Restabiliți legătura aparatului de casă cu MEV și apăsați „Verifică din nou”. Dacă blocarea a fost ridicată, "
        "Zelvane reîncearcă automat aceeași sarcină.");
    EXPECT_EQ(utf8(mev->messageRu),
              "Связь с сервером MEV отсутствовала более 72 часов. Касса отклонила операцию до открытия чека.");

    const auto nap = findOperatorIncidentByKey("nap_empty_data");
    ASSERT_TRUE(nap);
    // An entry can exist with no operator text in any of the three languages, so finding it does
    // not mean there is something to display.
    for (const char* lang : {"ru", "ro", "en"}) {
        EXPECT_TRUE(nap->title(lang).empty());
        EXPECT_TRUE(nap->message(lang).empty());
        EXPECT_TRUE(nap->actions(lang).empty());
    }

    const auto amb = findOperatorIncidentByKey("ambiguous_post_mutation");
    ASSERT_TRUE(amb);
    EXPECT_EQ(utf8(amb->title("ro")), "Rezultat ambiguu al tipăririi");
    EXPECT_EQ(utf8(amb->actions("en")), "Check open receipt; Open logs; Leave stopped");
    EXPECT_EQ(utf8(amb->technicalNote), "fail-stop: mutationMayHaveStarted without confirmed completion");

    const auto refused = findOperatorIncidentByKey("command_not_permitted_112005");
    ASSERT_TRUE(refused);
    EXPECT_EQ(utf8(refused->title("ro")), "Aparatul de casă a refuzat comanda");
}

TEST(OperatorIncidents, ObservationNoteHidesPasswordAndSerialNumber) {
    const auto open = findOperatorIncidentByDeviceError(-102000);
    ASSERT_TRUE(open);
    const std::string note = utf8(open->technicalNote);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(note.rfind("Observed 20.09.2026 DP-25MX", 0), 0u);
    EXPECT_NE(note.find("<redacted-cmd48-request>"), std::string::npos);
    EXPECT_NE(note.find("in a Success frame (27 ms) after earlier identical payloads had opened receipts."),
              std::string::npos);
    EXPECT_NE(note.find("Do not invent ERR_OPER_* for this code."), std::string::npos);
    // Command 48 payloads separate their fields with tabs, so a tab here would suggest that a raw
    // payload had slipped into the note.
    EXPECT_EQ(note.find('\t'), std::string::npos);
}

TEST(OperatorIncidents, DescribeDeviceErrorCode) {
    EXPECT_EQ(describeDeviceErrorCode(-111024), "device error -111024 (z_report_required_24h)");
    EXPECT_EQ(describeDeviceErrorCode(-110204), "device error -110204 (nap_empty_data)");
    EXPECT_EQ(describeDeviceErrorCode(-112002), "device error -112002 (no catalog entry)");
    EXPECT_EQ(describeDeviceErrorCode(1), "device error 1 (no catalog entry)");
    // The wording follows the code lookup: 0 has no catalog entry here, even though one key
    // carries that code.
    EXPECT_EQ(describeDeviceErrorCode(0), "device error 0 (no catalog entry)");
}

TEST(OperatorIncidents, DefaultEntryIsEmpty) {
    // There is no initialiser, so the zero category and false flags depend on the type giving its
    // own members defaults.
    const OperatorIncident none;
    EXPECT_EQ(none.category, 0);
    EXPECT_TRUE(none.key.empty());
    EXPECT_TRUE(none.title("en").empty());
    EXPECT_FALSE(none.flagA || none.flagB || none.flagC);
}

}  // namespace
}  // namespace zlv::device::datecs
