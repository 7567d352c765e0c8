// The Bluetooth LE GATT session against a fake GATT back end whose WRITE
// characteristic feeds the simulated register: device matching, the open's
// failures, waking, chunked writes, answer gathering, time-outs, a link
// lost mid-request and stale notifications.

#include <gtest/gtest.h>

#include "device/datecs/ble_gatt_session.h"
#include "device/datecs/v1_frame.h"
#include "tests/devicelink/support/fake_ble_backend.h"
#include "tests/devicelink/support/sim_device_link.h"

namespace {

namespace dd = zlv::device::datecs;
using zlv::devicelink_test::bleUuidFromText;
using zlv::devicelink_test::FakeBleGattBackend;
using zlv::devicelink_test::SimLinkScope;

// The address fills the low 48 bits and the top 16 are zero. In text it is aa:bb:cc:dd:ee:ff,
// which one of the tests uses to open the session.
constexpr std::uint64_t kAddress = 0x0000AABBCCDDEEFFull;

// A register paired as "DP-25 Shop", reached through the fake back end.
struct BleRig {
    // The order of the members matters: the back end takes the register and clock from sim, and
    // scope takes the address of the back end.
    SimLinkScope sim;
    FakeBleGattBackend ble{sim.reg(), sim.time()};
    dd::ScopedBleGattBackend scope{&ble};
    // Declared last and therefore destroyed first, while the back end it was opened on still
    // exists and is still installed.
    dd::BleGattSession session;
    BleRig() { ble.addDatecsDevice("dev-1", "DP-25 Shop", kAddress); }
};

// The predicate decides when the gathered bytes form a whole answer, so the exchange can end
// before the time-out. The 1000 ms limit is what the delayed answer in the time-out test has to
// exceed.
dd::BleGattExchangeOptions requestFor(std::int32_t code, const std::string& payload = {}, std::int32_t seq = 1) {
    dd::BleGattExchangeOptions o;
    o.txBytes = dd::buildDatecsV1Request(code, payload, seq).frame.rawFrame;
    o.responseTimeoutMs = 1000;
    o.completionPredicate = dd::isCompleteDatecsV1Response;
    return o;
}

// A device matches by address or by its whole name. Addresses are compared by their hex digits
// alone, so separators and case do not matter; names ignore case and surrounding blanks, but
// "DP-25" is not enough for "DP-25 Shop".
TEST(BleGattHelpers, MatchingAddressesAndGuids) {
    const struct {
        const char* text;
        const char* name;
        const char* address;
        bool match;
    } cases[] = {
        {"AA-BB-CC-DD-EE-FF", "Other", "aa:bb:cc:dd:ee:ff", true},
        {"aabbccddeeff", "Other", "aa:bb:cc:dd:ee:ff", true},
        {"  dp-25 SHOP \t", "DP-25 Shop", "", true},
        {"DP-25", "DP-25 Shop", "", false},
        {"AA:BB:CC:DD:EE:00", "Other", "aa:bb:cc:dd:ee:ff", false},
        {"zz", "Other", "", false},  // no hex digits on either side is no match
    };
    for (const auto& c : cases) EXPECT_EQ(dd::matchesBleDevice(c.text, c.name, c.address), c.match) << c.text;

    // Only the low 48 bits are printed, so the FFFF at the top disappears.
    EXPECT_EQ(dd::formatBleAddress(0xFFFF0123456789ABull), "01:23:45:67:89:ab");
    // Separators and letters that are not hex digits are dropped, here '-', ':' and 'z'.
    EXPECT_EQ(dd::hexDigitsLower("AB-cd:1z"), "abcd1");
    EXPECT_EQ(dd::guidText(bleUuidFromText(dd::kDatecsBleReadUuid)), dd::kDatecsBleReadUuid);
    // Blanks, braces and upper case are all removed, so GUID texts from different sources can be
    // compared as plain strings.
    EXPECT_EQ(dd::normalizeGuidText(" {1F6B14C9-97FA-4F1E-AAA6-7E152FDD04F4}\t"), dd::kDatecsBleReadUuid);
    EXPECT_TRUE(dd::guidTextStartsWith("{D839FC3C-84DD-4C36-9126-187B07255129}", dd::kDatecsBleServicePrefix));
    // An empty prefix matches nothing, contrary to the usual meaning of starts-with; otherwise a
    // blank prefix would accept every service.
    EXPECT_FALSE(dd::guidTextStartsWith("d839fc3c", ""));

    // Starts with old text to show that success clears the error and does not merely leave it
    // alone.
    std::string error = "old";
    EXPECT_TRUE(dd::checkBleDeviceConfigured("DP-25", error));
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(dd::checkBleDeviceConfigured(" \t\r\n", error));
    EXPECT_EQ(error, dd::kBleNotPairedText);
}

// Chunks hold at most 19 bytes, and each 20th one asks for a response. So 380 bytes make 20 full
// chunks with the last acknowledged, 381 add a one-byte chunk without response, and 760
// acknowledge chunks 20 and 40. No bytes give no chunks.
TEST(BleGattHelpers, WriteChunks) {
    const struct {
        std::size_t bytes;
        std::size_t chunks;
        std::size_t lastSize;
        std::vector<std::size_t> withResponse;  // 1-based chunk numbers
    } cases[] = {
        {0, 0, 0, {}},       {19, 1, 19, {}},    {20, 2, 1, {}},          {40, 3, 2, {}},
        {380, 20, 19, {20}}, {381, 21, 1, {20}}, {760, 40, 19, {20, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        dd::BleGattExchangeOptions o;
        o.txBytes.assign(c.bytes, 0x41);
        const std::vector<dd::BleWriteChunk> chunks = dd::splitBleWriteChunks(o);
        ASSERT_EQ(chunks.size(), c.chunks);
        std::vector<std::size_t> withResponse;
        // Summing the sizes shows that no byte is lost or sent twice at the chunk borders.
        std::size_t total = 0;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_LE(chunks[i].bytes.size(), 19u);
            total += chunks[i].bytes.size();
            if (chunks[i].withResponse) withResponse.push_back(i + 1);
        }
        EXPECT_EQ(total, c.bytes);
        // The empty request has no last chunk, and back() on an empty vector is undefined.
        if (!chunks.empty()) {
            EXPECT_EQ(chunks.back().bytes.size(), c.lastSize);
        }
        EXPECT_EQ(withResponse, c.withResponse);
    }
}

// The rows follow the order of the open: find the device, create it, find the service and its
// characteristics, enable notifications, read POWER and, if needed, write WAKE. Each row makes one
// step fail and expects that step's message.
TEST(BleGattSession, OpenFailures) {
    using Arrange = void (*)(FakeBleGattBackend&);
    const struct {
        const char* name;
        const char* deviceText;
        Arrange setup;
        const char* message;
        // Set only in the rows that end with the not-paired text, so a caller can tell a missing
        // device from one that was found but failed.
        bool notFound;
        // Carries the platform's error code, or the GATT status of a failed service or
        // characteristic discovery. Later failures, such as a notification status of 3, leave it
        // at 0.
        std::uint32_t errorCode;
    } cases[] = {
        {"blank text", " \t", [](FakeBleGattBackend&) {}, dd::kBleNotPairedText, true, 0},
        {"no such device", "DP-150", [](FakeBleGattBackend&) {}, dd::kBleNotPairedText, true, 0},
        {"listing raises", "DP-25 Shop",
         [](FakeBleGattBackend& b) {
             // When the platform error has a text, that text becomes the message and the device is
             // not reported as missing.
             b.pairedDevicesCall = zlv::platform::BleCall{true, 0x80004005u, "Access is denied.", 0};
         },
         "Access is denied.", false, 0x80004005u},
        {"listing raises without text", "DP-25 Shop",
         [](FakeBleGattBackend& b) {
             // Without a text the message falls back to the not-paired one and notFound is set,
             // but the error code is kept.
             b.pairedDevicesCall = zlv::platform::BleCall{true, 0x80004005u, "", 0};
         },
         dd::kBleNotPairedText, true, 0x80004005u},
        {"device cannot be created again", "DP-25 Shop",
         [](FakeBleGattBackend& b) { b.devices[0].createRaises = b.devices[0].reopenRaises = true; },
         "The device is not connected.", false, 0x8007048Fu},
        {"service discovery", "DP-25 Shop", [](FakeBleGattBackend& b) { b.servicesStatus = 1; },
         "BLE GATT service discovery failed", false, 1},
        {"no DATECS service", "DP-25 Shop", [](FakeBleGattBackend& b) { b.devices[0].datecsService = false; },
         "DATECS BLE GATT service was not found on the paired device", false, 0},
        {"characteristic discovery", "DP-25 Shop", [](FakeBleGattBackend& b) { b.characteristicsStatus = 2; },
         "BLE GATT characteristic discovery failed", false, 2},
        {"WRITE missing", "DP-25 Shop", [](FakeBleGattBackend& b) { b.devices[0].allCharacteristics = false; },
         "DATECS BLE GATT characteristics POWER/WAKE/READ/WRITE were not all found", false, 0},
        {"notifications", "DP-25 Shop", [](FakeBleGattBackend& b) { b.notifyStatus = 3; },
         "BLE READ notifications could not be enabled", false, 0},
        {"POWER read", "DP-25 Shop", [](FakeBleGattBackend& b) { b.powerReadStatus = 1; },
         "BLE POWER characteristic read failed", false, 0},
        {"POWER empty", "DP-25 Shop", [](FakeBleGattBackend& b) { b.power.clear(); },
         "BLE POWER characteristic returned no data", false, 0},
        {"POWER 0x02", "DP-25 Shop", [](FakeBleGattBackend& b) { b.power = {0x02}; },
         "BLE POWER characteristic returned unexpected value 0x2", false, 0},
        {"POWER 0x7F", "DP-25 Shop", [](FakeBleGattBackend& b) { b.power = {0x7F}; },
         "BLE POWER characteristic returned unexpected value 0x7F", false, 0},
        {"WAKE write", "DP-25 Shop",
         [](FakeBleGattBackend& b) {
             // The value '0' means the register is asleep. Without it the open would not write
             // WAKE at all, and the failing status below would go unnoticed.
             b.power = {'0'};
             b.wakeWriteStatus = 1;
         },
         "BLE WAKE characteristic write failed", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, since the setup changes the back end and the session must start
        // unopened.
        BleRig rig;
        c.setup(rig.ble);
        const dd::BleGattExchangeResult r = dd::openBleGattSession(rig.session, c.deviceText);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.notFound, c.notFound);
        EXPECT_EQ(r.errorCode, c.errorCode);
        // The target repeats the caller's text as given, even when it is blank.
        EXPECT_EQ(r.target, c.deviceText);
        EXPECT_FALSE(rig.session.open);
        EXPECT_EQ(rig.session.openCount, 0);
        // A failed open leaves a session that can still be called: the exchange is refused with
        // its own message.
        EXPECT_EQ(dd::bleGattExchange(rig.session, requestFor(74)).message, "BLE GATT session is not open");
    }
}

TEST(BleGattSession, PicksTheFirstMatchAndRetriesADeviceThatFailedDuringTheSearch) {
    BleRig rig;
    // Removes the device the rig adds by itself, so that the order of the list is under the test's
    // control.
    rig.ble.devices.clear();
    rig.ble.addDatecsDevice("headset", "Headset", 0x1);
    rig.ble.addDatecsDevice("first", "DP-25 Shop", 0x2);
    rig.ble.addDatecsDevice("second", "dp-25 shop", 0x3);
    rig.ble.devices[1].createRaises = true;  // matches by name; created again after the search
    const dd::BleGattExchangeResult r = dd::openBleGattSession(rig.session, "DP-25 SHOP");
    ASSERT_TRUE(r.ok) << r.message;
    // "second" matches as well when case is ignored, but the search keeps the first match even
    // though creating that device failed once.
    EXPECT_EQ(r.message, "BLE GATT session opened");
    EXPECT_TRUE(rig.session.open);
    EXPECT_EQ(rig.session.openCount, 1);
    EXPECT_EQ(rig.session.deviceText, "DP-25 SHOP");
    EXPECT_EQ(rig.ble.devicesCreated, 2);  // the headset, then "first" on its second try
    EXPECT_TRUE(rig.ble.hooked());
    // The fake register is awake by default, so the open has no reason to write WAKE.
    EXPECT_TRUE(rig.ble.wakeWrites.empty());
}

TEST(BleGattSession, ExchangeWritesChunksAndGathersTheAnswer) {
    BleRig rig;
    rig.ble.notificationBytes = 3;  // the answer comes in many small notifications
    ASSERT_TRUE(dd::openBleGattSession(rig.session, "aa:bb:cc:dd:ee:ff").ok);
    // A 46-byte request: chunks of 19, 19 and 8, all without response, 5 ms apart.
    const dd::BleGattExchangeOptions o = requestFor(90, std::string(30, '1'));
    // The chunk sizes and pauses checked below depend on this length: 46 is 19 + 19 + 8.
    ASSERT_EQ(o.txBytes.size(), 46u);
    const dd::BleGattExchangeResult r = dd::bleGattExchange(rig.session, o);
    ASSERT_TRUE(r.complete) << r.message;
    EXPECT_TRUE(r.writeOk);
    EXPECT_TRUE(r.answerReceived);
    EXPECT_EQ(r.message, "BLE DATECS exchange completed");
    ASSERT_EQ(rig.ble.writes.size(), 3u);
    EXPECT_EQ(rig.ble.writes[0].bytes.size(), 19u);
    EXPECT_EQ(rig.ble.writes[2].bytes.size(), 8u);
    for (const auto& w : rig.ble.writes) EXPECT_FALSE(w.withResponse);
    // Three chunks need two pauses, so there is none after the last one.
    EXPECT_EQ(rig.ble.sleeps, (std::vector<std::int32_t>{5, 5}));
    // The register saw one frame, which means the three chunks were joined again in order.
    EXPECT_EQ(rig.sim.reg().journal().count("rx"), 1u);
    const dd::DatecsV1ResponseParse parse = dd::parseDatecsV1Response(r.rxBytes);
    ASSERT_TRUE(parse.ok) << parse.message;
    EXPECT_EQ(parse.frame.commandCode, 90u);
    EXPECT_GT(rig.ble.notifications, 3);
    EXPECT_EQ(rig.session.exchangeCount, 1);
    // The two pauses of 5 ms count towards the elapsed time, which gives the lower bound of 10.
    EXPECT_GE(r.elapsedMs, 10u);

    // An answer longer than the limit is cut at it.
    dd::BleGattExchangeOptions small = requestFor(74, {}, 2);
    small.maxResponseBytes = 7;
    // The usual predicate looks for a whole frame. This one accepts seven bytes, so the exchange
    // can complete on the shortened answer.
    small.completionPredicate = [](std::span<const std::uint8_t> b) { return b.size() >= 7; };
    const dd::BleGattExchangeResult cut = dd::bleGattExchange(rig.session, small);
    EXPECT_TRUE(cut.complete);
    EXPECT_EQ(cut.rxBytes.size(), 7u);

    // Without waiting for an answer only the write counts.
    dd::BleGattExchangeOptions noWait = requestFor(74, {}, 3);
    noWait.waitForResponse = false;
    const dd::BleGattExchangeResult written = dd::bleGattExchange(rig.session, noWait);
    // answerReceived is true here although no answer was awaited; complete stays false and tells
    // the two cases apart.
    EXPECT_TRUE(written.answerReceived);
    EXPECT_FALSE(written.complete);
    EXPECT_EQ(written.message, "BLE DATECS write completed");
}

TEST(BleGattSession, WakesASleepingRegisterBeforeTheRequest) {
    BleRig rig;
    ASSERT_TRUE(dd::openBleGattSession(rig.session, "DP-25 Shop").ok);
    // Changed after the open, so the exchange itself has to read POWER again before it writes.
    rig.ble.power = {'0'};  // fell asleep since the open
    const std::int64_t before = rig.sim.time().steadyMs();
    const dd::BleGattExchangeResult r = dd::bleGattExchange(rig.session, requestFor(74));
    ASSERT_TRUE(r.complete) << r.message;
    ASSERT_EQ(rig.ble.wakeWrites.size(), 1u);
    EXPECT_EQ(rig.ble.wakeWrites[0], std::vector<std::uint8_t>{'1'});
    ASSERT_FALSE(rig.ble.sleeps.empty());
    // The pause after the WAKE write comes before any pause between chunks. It is longer than the
    // request's 1000 ms time-out and the exchange still completes, so waking does not use up the
    // time allowed for the answer.
    EXPECT_EQ(rig.ble.sleeps.front(), 2200);
    EXPECT_GE(rig.sim.time().steadyMs() - before, 2200);
    EXPECT_GE(r.elapsedMs, 2200u);
}

TEST(BleGattSession, TimeOutLeavesAnIdleReceiveStateAndTheLateAnswerIsDropped) {
    BleRig rig;
    ASSERT_TRUE(dd::openBleGattSession(rig.session, "DP-25 Shop").ok);
    // An answer after 1500 ms misses the 1000 ms limit but is still on its way when the exchange
    // returns.
    rig.sim.control("fault cmd=74 action=delay ms=1500");
    const dd::BleGattExchangeResult late = dd::bleGattExchange(rig.session, requestFor(74, {}, 1));
    EXPECT_TRUE(late.timedOut);
    EXPECT_TRUE(late.writeOk);
    EXPECT_FALSE(late.answerReceived);
    EXPECT_EQ(late.message, "BLE DATECS exchange timed out");
    // An exchange that timed out is not counted.
    EXPECT_EQ(rig.session.exchangeCount, 0);
    {
        // Taken because notifications work on the same receive state. The inner block releases the
        // mutex before idle() delivers the late bytes.
        std::lock_guard<std::mutex> lock(rig.session.impl->mutex);
        // Generation 0 means that no exchange is receiving, which is why bytes arriving now are
        // dropped.
        EXPECT_EQ(rig.session.impl->currentGeneration, 0u);
        EXPECT_TRUE(rig.session.impl->receiveBuffer.empty());
    }
    // With the 1000 ms already waited this brings the clock to about 2000 ms, past the 1500 ms
    // delay.
    rig.ble.idle(1000);  // the late answer arrives now
    // Shows that the late answer did reach the session; without this check an empty buffer could
    // just mean that nothing had arrived.
    EXPECT_GT(rig.ble.notifications, 0);
    {
        std::lock_guard<std::mutex> lock(rig.session.impl->mutex);
        EXPECT_TRUE(rig.session.impl->receiveBuffer.empty());
    }
    // Uses another command than the one that timed out, so a leftover answer to 74 would show in
    // the command code.
    const dd::BleGattExchangeResult next = dd::bleGattExchange(rig.session, requestFor(90, {}, 2));
    ASSERT_TRUE(next.complete) << next.message;
    EXPECT_EQ(dd::parseDatecsV1Response(next.rxBytes).frame.commandCode, 90u);
}

TEST(BleGattSession, BytesNotifiedDuringTheWriteAreNotPartOfTheAnswer) {
    BleRig rig;
    ASSERT_TRUE(dd::openBleGattSession(rig.session, "DP-25 Shop").ok);
    // A complete stale answer to another command, notified while the last
    // chunk is still being written.
    rig.ble.notifyDuringLastChunk = dd::buildDatecsV1Request(62, "stale", 9).frame.rawFrame;
    // Receiving has to start clean after the last chunk is written; otherwise the stale frame
    // would sit in front of the real answer.
    const dd::BleGattExchangeResult r = dd::bleGattExchange(rig.session, requestFor(74, {}, 4));
    ASSERT_TRUE(r.complete) << r.message;
    const dd::DatecsV1ResponseParse parse = dd::parseDatecsV1Response(r.rxBytes);
    EXPECT_EQ(parse.frame.commandCode, 74u);
    // The frame carries the sequence offset by 0x20, so request 4 is answered with 0x24. The stale
    // frame was built with sequence 9.
    EXPECT_EQ(parse.frame.sequence, 0x24);
}

// A refused write gives the session's own message and code 0, while an error raised by the
// platform passes on its text and code.
TEST(BleGattSession, LinkLostMidRequest) {
    const struct {
        const char* name;
        bool raises;
        const char* message;
        std::uint32_t errorCode;
    } cases[] = {
        {"write refused", false, "BLE WRITE characteristic write failed", 0},
        {"platform error", true, "The object has been closed.", 0x80000013u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BleRig rig;
        ASSERT_TRUE(dd::openBleGattSession(rig.session, "DP-25 Shop").ok);
        // The 46-byte request needs three chunks, so failing the second leaves one that must not
        // be sent.
        rig.ble.failWriteNumber = 2;
        rig.ble.failWriteRaises = c.raises;
        const dd::BleGattExchangeResult r = dd::bleGattExchange(rig.session, requestFor(90, std::string(30, '1')));
        EXPECT_FALSE(r.writeOk);
        EXPECT_FALSE(r.answerReceived);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.errorCode, c.errorCode);
        EXPECT_EQ(rig.ble.writes.size(), 2u);                // nothing after the failed chunk
        EXPECT_EQ(rig.sim.reg().journal().count("rx"), 0u);  // the register never got a whole frame
        // Declared after the rig, so the lock is released before the session that owns the mutex
        // is destroyed.
        std::lock_guard<std::mutex> lock(rig.session.impl->mutex);
        EXPECT_EQ(rig.session.impl->currentGeneration, 0u);
    }
}

// Closing drops the notification hook, the service and the device, each once, and frees impl,
// which therefore must not be used after a close.
TEST(BleGattSession, CloseReleasesEverything) {
    BleRig rig;
    ASSERT_TRUE(dd::openBleGattSession(rig.session, "DP-25 Shop").ok);
    rig.session.close();
    EXPECT_FALSE(rig.session.open);
    EXPECT_EQ(rig.session.closeCount, 1);
    EXPECT_FALSE(rig.session.impl);
    EXPECT_FALSE(rig.ble.hooked());
    EXPECT_EQ(rig.ble.serviceCloses, 1);
    EXPECT_EQ(rig.ble.deviceCloses, 1);
    // Closing a closed session does nothing, so the count stays at 1.
    rig.session.close();
    EXPECT_EQ(rig.session.closeCount, 1);
    // A new open after a close works from scratch.
    EXPECT_TRUE(dd::openBleGattSession(rig.session, "DP-25 Shop").ok);
    // The counters belong to the session object and run on across a close, hence 2 and not 1.
    EXPECT_EQ(rig.session.openCount, 2);
}

}  // namespace
