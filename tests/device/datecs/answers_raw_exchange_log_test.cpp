/*
 * Checks the log of raw exchanges with a device, from building an entry to the file on disk. An
 * entry is made from a transport result or from a logged exchange, formatted as a block of sixteen
 * lines and appended to a dated file. Request bytes of command 48 are redacted both when an entry
 * is built and when it is formatted. Appending also triggers housekeeping, which runs once per
 * process and deletes old or surplus logs. That state is shared by the whole process, so the file
 * tests rearm it before they start.
 */
#include "device/datecs/raw_exchange_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/util/path.h"
#include "device/datecs/v1_frame.h"
#include "tests/support/test_support.h"

namespace zlv::device::datecs {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Splits at CRLF only, so a lone line feed would stay inside its line and show up in a comparison.
// A final CRLF adds no empty entry, which is why one block gives exactly 16 lines and can be
// addressed by index.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

std::string utf8(const fs::path& p) { return core::pathToUtf8(p); }

TEST(RawExchangeLog, DefaultEntryBlockHasSixteenCrLfLines) {
    const DatecsRawExchangeLogEntry e;
    EXPECT_EQ(formatDatecsRawLogBlock(e),
              "---\r\ntimestampUtc=\r\ntransportKind=Disabled\r\nconnectionLabel=\r\ndirection=\r\ncommandName=\r\n"
              "commandCode=0\r\npayloadHex=\r\ntxHex=\r\nrxHex=\r\nstatusBytesHex=\r\nstatus=TransportError\r\n"
              "message=\r\ndurationMs=0\r\njobId=-\r\nstepIndex=-1\r\n");

    DatecsRawExchangeLogEntry odd;
    // Values without a name must still print something valid: they fall back to the same words as
    // a default entry.
    odd.transportKind = static_cast<DatecsTransportConnectionType>(7);
    odd.status = static_cast<DatecsTransportStatus>(9);
    const auto l = lines(formatDatecsRawLogBlock(odd));
    EXPECT_EQ(l[2], "transportKind=Disabled");
    EXPECT_EQ(l[11], "status=TransportError");
}

TEST(RawExchangeLog, CommandFortyEightRequestBytesNeverReachTheFile) {
    // Even an entry built by hand is redacted by the writer.
    DatecsRawExchangeLogEntry e;
    e.commandCode = 48;
    e.payloadHex = "31 09 30 30 30 30";
    e.txHex = "01 30 30";
    e.rxHex = "01 30 31";
    e.statusBytesHex = "80 80";
    const auto l = lines(formatDatecsRawLogBlock(e));
    EXPECT_EQ(l[7], "payloadHex=<redacted-cmd48-request>");
    // The sent frame carries the payload inside it, so hiding payloadHex alone would still leave
    // the data readable in txHex. The answer and its status bytes stay visible.
    EXPECT_EQ(l[8], "txHex=<redacted-cmd48-request>");
    EXPECT_EQ(l[9], "rxHex=01 30 31");
    EXPECT_EQ(l[10], "statusBytesHex=80 80");

    DatecsTransportRequest request;
    request.commandName = "OpenFiscalReceipt";
    request.commandCode = 48;
    request.payloadBytes = {'1', '\t', '1', '2', '3', '4'};
    DatecsTransportResult result;
    result.status = DatecsTransportStatus::Success;
    result.rxBytes = {0x01, 0x02};
    result.message = "ok";
    result.durationMs = 12;
    // The entry is already redacted in memory, before any formatting, so code that reads its
    // fields does not see the request either.
    const DatecsRawExchangeLogEntry fromTransport =
        makeRawLogEntryFromTransport(request, result, DatecsTransportConnectionType::COM, "COM3", Bytes{0x01, 0x31});
    EXPECT_EQ(fromTransport.payloadHex, "<redacted-cmd48-request>");
    EXPECT_EQ(fromTransport.txHex, "<redacted-cmd48-request>");
    EXPECT_EQ(fromTransport.rxHex, "01 02");
    EXPECT_EQ(fromTransport.direction, "TXRX");
    EXPECT_EQ(fromTransport.status, DatecsTransportStatus::Success);
    EXPECT_EQ(fromTransport.durationMs, 12);
    // A plain transport call belongs to no job step; -1 is the mark for that.
    EXPECT_EQ(fromTransport.stepIndex, -1);

    DatecsLoggedExchange x;
    x.commandCode = 48;
    x.payloadText = "1\t0000\t1";
    // A real frame is built here, so that the exchange route has the payload embedded in its bytes
    // to hide.
    x.txBytes = buildDatecsV1Request(48, x.payloadText, 0).frame.rawFrame;
    const DatecsRawExchangeLogEntry fromExchange = makeRawLogEntryFromExchange(x);
    EXPECT_EQ(fromExchange.payloadHex, "<redacted-cmd48-request>");
    EXPECT_EQ(fromExchange.txHex, "<redacted-cmd48-request>");

    // Nothing to hide: an empty payload stays empty.
    request.payloadBytes.clear();
    EXPECT_EQ(
        makeRawLogEntryFromTransport(request, result, DatecsTransportConnectionType::COM, "COM3", Bytes{}).payloadHex,
        "");
    // The formatter must not put the redaction mark in place of an empty payload, as the mark
    // would suggest that data had been sent.
    EXPECT_EQ(lines(formatDatecsRawLogBlock(makeRawLogEntryFromTransport(
                  request, result, DatecsTransportConnectionType::COM, "COM3", Bytes{})))[7],
              "payloadHex=");
}

TEST(RawExchangeLog, ExchangeStatusFromWhatWasWrittenAndWhatCameBack) {
    const Bytes request74 = buildDatecsV1Request(74, "", 0).frame.rawFrame;  // SEQ 0x20
    // The same command with the next sequence number, so that the answer below is well formed but
    // belongs to another request.
    const Bytes request74Seq1 = buildDatecsV1Request(74, "", 1).frame.rawFrame;
    // The sixth byte, 0x20, is the SEQ that matches request74. The eight bytes from the first 0x80
    // to the last are the ones expected back as statusBytesHex.
    const Bytes answer74 = {0x01, 0x30, 0x30, 0x33, 0x33, 0x20, 0x30, 0x30, 0x34, 0x3A, 0x04, 0x80, 0x80,
                            0x80, 0x80, 0x80, 0x80, 0x88, 0x80, 0x05, 0x30, 0x35, 0x3C, 0x35, 0x03};
    // One exchange as the caller describes it, followed by the status, message and status bytes
    // that must be derived from it.
    struct Case {
        const char* name;
        bool written;
        bool received;
        Bytes tx;
        Bytes rx;
        std::string callerMessage;
        DatecsTransportStatus status;
        std::string message;  // empty: only checked to be non-empty
        std::string statusBytesHex;
    };
    using S = DatecsTransportStatus;
    // The checks have an order. An unwritten command is a TransportError even if answer bytes are
    // present, and its status bytes are not extracted. Next, an empty answer is a Timeout,
    // whatever the received flag says. Bytes without a usable frame, or with a foreign SEQ, are a
    // ProtocolError. If the request bytes are not a frame there is no SEQ to compare, and the
    // answer is accepted. The caller's text replaces the standard message, except on a SEQ
    // mismatch; there the status bytes are still kept, since the frame itself could be read.
    const Case cases[] = {
        {"not written",
         false,
         false,
         request74,
         {},
         "",
         S::TransportError,
         "command was not written to the device",
         ""},
        {"not written, caller text", false, true, request74, answer74, "port closed", S::TransportError, "port closed",
         ""},
        {"no answer",
         true,
         false,
         request74,
         {},
         "",
         S::Timeout,
         "command sent but no response received within timeout",
         ""},
        {"flag set but nothing read",
         true,
         true,
         request74,
         {},
         "",
         S::Timeout,
         "command sent but no response received within timeout",
         ""},
        {"garbage", true, true, request74, {0x01, 0x02, 0x03}, "", S::ProtocolError, "", ""},
        {"lone NAK", true, true, request74, {0x15}, "", S::ProtocolError, "single-byte control response: NAK", ""},
        {"keep-alive only",
         true,
         true,
         request74,
         {0x16, 0x16},
         "read timed out",
         S::ProtocolError,
         "read timed out",
         ""},
        {"other SEQ", true, true, request74Seq1, answer74, "caller text is not used", S::ProtocolError, "",
         "80 80 80 80 80 80 88 80"},
        {"matching answer", true, true, request74, answer74, "", S::Success, "exchange completed",
         "80 80 80 80 80 80 88 80"},
        {"matching answer, caller text", true, true, request74, answer74, "identity read", S::Success, "identity read",
         "80 80 80 80 80 80 88 80"},
        {"request bytes not a frame", true, true, Bytes{0x4A}, answer74, "", S::Success, "exchange completed",
         "80 80 80 80 80 80 88 80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatecsLoggedExchange x;
        x.transportKind = DatecsTransportConnectionType::TCP;
        x.connectionLabel = "192.168.1.10:3999";
        x.commandName = "Status";
        x.commandCode = 74;
        x.txBytes = c.tx;
        x.rxBytes = c.rx;
        x.written = c.written;
        x.responseReceived = c.received;
        x.durationMs = 40;
        x.jobId = "job-1";
        x.stepIndex = 2;
        x.message = c.callerMessage;
        const DatecsRawExchangeLogEntry e = makeRawLogEntryFromExchange(x);
        EXPECT_EQ(e.status, c.status);
        if (c.message.empty()) {
            EXPECT_FALSE(e.message.empty());
            // This matters for the SEQ mismatch, where the caller did supply a text and the entry
            // must explain the mismatch instead.
            EXPECT_NE(e.message, c.callerMessage);
        } else {
            EXPECT_EQ(e.message, c.message);
        }
        EXPECT_EQ(e.statusBytesHex, c.statusBytesHex);
        EXPECT_EQ(e.jobId, "job-1");
        EXPECT_EQ(e.stepIndex, 2);
        EXPECT_EQ(e.durationMs, 40);
        EXPECT_EQ(e.transportKind, DatecsTransportConnectionType::TCP);
    }
}

// Gives each test its own folder and a fresh housekeeping run, so files prepared before the first
// append are examined by it.
class RawLogFiles : public ::testing::Test {
protected:
    // Without this, the first append of an earlier test would have used up the only run of the
    // process, and the deletion tests would find every file still there.
    void SetUp() override { rearmRawLogHousekeepingForTesting(); }

    // Creates a log file of the given size whose last write lies the given age in the past; a
    // negative age puts it in the future.
    fs::path logFile(const std::string& name, std::uintmax_t size, std::chrono::hours age) {
        const fs::path p = dir_.path() / "logs" / name;
        fs::create_directories(p.parent_path());
        test::writeFileBytes(p, "x");
        fs::resize_file(p, size);
        // Has to come last, because writing and resizing the file both update its time.
        fs::last_write_time(p, fs::file_time_type::clock::now() - age);
        return p;
    }

    // Appends to one fixed file, so repeated calls in a test add to the same log. Its first call
    // in a test is also what starts housekeeping.
    bool append(const DatecsRawExchangeLogEntry& e = {}) {
        return appendDatecsRawLog(utf8(dir_.path() / "logs" / "datecs_raw_20990101.log"), e);
    }

    test::TempDir dir_;
};

TEST_F(RawLogFiles, FirstAppendCreatesTheFolderAndAppendsBlocks) {
    DatecsRawExchangeLogEntry e;
    e.commandName = "Status";
    e.commandCode = 74;
    ASSERT_TRUE(append(e));
    ASSERT_TRUE(append(e));
    const std::string text = test::readFileBytes(dir_.path() / "logs" / "datecs_raw_20990101.log");
    EXPECT_EQ(text, formatDatecsRawLogBlock(e) + formatDatecsRawLogBlock(e));
    // Two blocks of 16 lines.
    EXPECT_EQ(lines(text).size(), 32u);
    EXPECT_FALSE(appendDatecsRawLog("", e));
}

TEST_F(RawLogFiles, HousekeepingDeletesByAgeAndLeavesOtherNamesAlone) {
    const fs::path old = logFile("datecs_raw_20200101.log", 10, std::chrono::hours(15 * 24));
    // The age comes from the file's last write, not from the date in its name: this name is years
    // old, but the file was written 13 days ago and stays.
    const fs::path young = logFile("datecs_raw_20200103.log", 10, std::chrono::hours(13 * 24));
    const fs::path future = logFile("datecs_raw_20200104.log", 10, -std::chrono::hours(48));
    // The name pattern is case-sensitive and needs the .log ending, so this file and the next
    // survive although they are 30 days old.
    const fs::path upper = logFile("DATECS_RAW_20200105.LOG", 10, std::chrono::hours(30 * 24));
    const fs::path txt = logFile("datecs_raw_20200106.txt", 10, std::chrono::hours(30 * 24));
    const fs::path bare = logFile("datecs_raw_.log", 10, std::chrono::hours(30 * 24));
    ASSERT_TRUE(append());
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_TRUE(fs::exists(future));
    EXPECT_TRUE(fs::exists(upper));
    EXPECT_TRUE(fs::exists(txt));
    EXPECT_FALSE(fs::exists(bare));  // the shortest name that counts
}

TEST_F(RawLogFiles, AgeIsMeasuredFromTheClockToTheSecond) {
    // A fixed "now" far from the machine's own time: the ages below only
    // come out right when housekeeping reads the injected clock.
    const auto now = core::utcInstant(2031, 3, 10, 12, 0, 0);
    const core::FixedClock clock(now);
    // Sets an exact write time. The system time is converted to the file clock and then cast,
    // because the file system's time type may use a different epoch and tick length.
    const auto at = [this](const std::string& name, std::chrono::system_clock::time_point t) {
        const fs::path p = dir_.path() / "logs" / name;
        fs::create_directories(p.parent_path());
        test::writeFileBytes(p, "x");
        fs::last_write_time(
            p, std::chrono::time_point_cast<fs::file_time_type::duration>(std::chrono::file_clock::from_sys(t)));
        return p;
    };
    const auto fourteenDays = std::chrono::seconds(kRawLogMaxAgeSeconds);
    const fs::path exactly = at("datecs_raw_20310224.log", now - fourteenDays);
    const fs::path justYounger = at("datecs_raw_20310225.log", now - fourteenDays + std::chrono::seconds(1));
    const fs::path ahead = at("datecs_raw_20310311.log", now + std::chrono::hours(1));
    ASSERT_TRUE(appendDatecsRawLog(utf8(dir_.path() / "logs" / "datecs_raw_20310310.log"), {}, clock));
    // The limit is inclusive: a file exactly 14 days old goes, and one a single second younger
    // stays.
    EXPECT_FALSE(fs::exists(exactly));
    EXPECT_TRUE(fs::exists(justYounger));
    EXPECT_TRUE(fs::exists(ahead));
}

TEST_F(RawLogFiles, HousekeepingThenDeletesTheOldestWhileOverEightMiB) {
    constexpr std::uintmax_t MiB = 1024 * 1024;
    // The three logs total 15 MiB, and none is old enough to go by age. Removing the oldest leaves
    // 10 MiB, still over 8; removing the next leaves 5, and the deletion stops there.
    const fs::path a = logFile("datecs_raw_20200101.log", 5 * MiB, std::chrono::hours(72));
    const fs::path b = logFile("datecs_raw_20200102.log", 5 * MiB, std::chrono::hours(48));
    const fs::path c = logFile("datecs_raw_20200103.log", 5 * MiB, std::chrono::hours(24));
    // Not a log by its name, so it is neither deleted nor counted. If its 50 MiB counted, the
    // newest log would have to go as well.
    const fs::path foreign = logFile("other.log", 50 * MiB, std::chrono::hours(96));
    ASSERT_TRUE(append());
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(c));
    EXPECT_TRUE(fs::exists(foreign));
}

TEST_F(RawLogFiles, ExactlyEightMiBIsLeftAloneAndHousekeepingRunsOncePerProcess) {
    constexpr std::uintmax_t MiB = 1024 * 1024;
    const fs::path a = logFile("datecs_raw_20200101.log", 4 * MiB, std::chrono::hours(72));
    const fs::path b = logFile("datecs_raw_20200102.log", 4 * MiB, std::chrono::hours(48));
    ASSERT_TRUE(append());
    // 4 + 4 MiB equals the limit, and only a larger total triggers deletion. The block written by
    // this append does not count either, or it would tip the sum over.
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));

    // Files that age or grow while the process runs wait for the next start.
    const fs::path stale = logFile("datecs_raw_20190101.log", 10, std::chrono::hours(20 * 24));
    ASSERT_TRUE(append());
    EXPECT_TRUE(fs::exists(stale));
    rearmRawLogHousekeepingForTesting();
    ASSERT_TRUE(append());
    EXPECT_FALSE(fs::exists(stale));
}

TEST_F(RawLogFiles, BlocksFromManyThreadsNeverInterleave) {
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied into the lambda, since the loop variable changes while the
        // threads start.
        threads.emplace_back([this, t] {
            DatecsRawExchangeLogEntry e;
            e.commandName = "thread" + std::to_string(t);
            // A long message of one letter per thread makes a block torn by another thread visible
            // in the check below.
            e.message = std::string(300, static_cast<char>('a' + t));
            for (int i = 0; i < kEach; ++i) {
                e.stepIndex = i;
                append(e);
            }
        });
    }
    for (auto& th : threads) th.join();
    const auto l = lines(test::readFileBytes(dir_.path() / "logs" / "datecs_raw_20990101.log"));
    // 8 threads with 40 blocks of 16 lines give 5120 lines. The threads ignore the result of
    // append, so this count is what reveals a lost block.
    ASSERT_EQ(l.size(), static_cast<std::size_t>(kThreads * kEach * 16));
    for (std::size_t i = 0; i < l.size(); i += 16) {
        ASSERT_EQ(l[i], "---");
        const std::string name = l[i + 5].substr(std::string("commandName=thread").size());
        const char expected = static_cast<char>('a' + std::stoi(name));
        ASSERT_EQ(l[i + 12], "message=" + std::string(300, expected));
    }
}

TEST(RawExchangeLog, HeldOpenForARunEveryBlockIsInTheFileAsItIsWritten) {
    zlv::test::TempDir dir;
    const std::string today = utf8(dir / "datecs_raw_a.log");
    const std::string tomorrow = utf8(dir / "datecs_raw_b.log");
    DatecsRawExchangeLogEntry e;
    const std::string block = formatDatecsRawLogBlock(e);
    {
        const RawLogHold hold;
        // Holds may overlap; the appends below must work the same with two of them alive.
        const RawLogHold nested;
        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(appendDatecsRawLog(today, e));
            // Read while the log is still held, so a block left waiting in a buffer would make the
            // size too small.
            EXPECT_EQ(zlv::test::readFileBytes(core::utf8ToPath(today)).size(), i * block.size());
        }
        // A held file must not capture blocks meant for another path, and going back to the first
        // path must append to it, not start it anew.
        ASSERT_TRUE(appendDatecsRawLog(tomorrow, e));  // the day changed during the run
        ASSERT_TRUE(appendDatecsRawLog(today, e));
    }
    // Three blocks from the loop and one after the switch back.
    EXPECT_EQ(zlv::test::readFileBytes(core::utf8ToPath(today)).size(), 4 * block.size());
    EXPECT_EQ(zlv::test::readFileBytes(core::utf8ToPath(tomorrow)), block);
    // Released: the file is closed and can go (Windows refuses to delete an open file).
    std::error_code ec;
    EXPECT_TRUE(fs::remove(core::utf8ToPath(today), ec)) << ec.message();
    // With the holds gone, a deleted file is simply created again and contains this block alone.
    ASSERT_TRUE(appendDatecsRawLog(today, e));
    EXPECT_EQ(zlv::test::readFileBytes(core::utf8ToPath(today)), block);
}

TEST(RawExchangeLogPath, DatedFileInTheResolvedLogFolder) {
    // Three hours east of UTC it is already 21 December locally; the file name must still carry
    // the UTC date, the 20th.
    const core::FixedClock clock(core::utcInstant(2026, 12, 20, 23, 59, 59), std::chrono::hours(3));
    test::TempDir dir;
    core::AppConfig config;
    config.logFolder = utf8(dir.path() / "logs");
    const std::string path = datecsRawLogPath(config, clock);
    // The folder's path in the system's own form, as the reports show every
    // path: one kind of separator, whatever the setting was written with.
    EXPECT_EQ(path, core::pathToUtf8((dir.path() / "logs" / "datecs_raw_20261220.log").lexically_normal())) << path;
#ifdef _WIN32
    EXPECT_EQ(path.find('/'), std::string::npos) << path;
    // A setting written with a forward slash must come out with the system's separators too.
    config.logFolder = utf8(dir.path()) + "/logs";
    EXPECT_EQ(datecsRawLogPath(config, clock).find('/'), std::string::npos);
#endif
    EXPECT_EQ(datecsUtcTimestampText(clock), "2026-12-20T23:59:59Z");

    // An empty setting means "logs". Relative folders start from the executable's folder, so the
    // log's place does not depend on the working directory.
    config.logFolder = "";
    EXPECT_EQ(resolveLogFolder(config), core::resolveAgainstExecutableFolder("logs"));
    config.logFolder = "custom";
    EXPECT_EQ(resolveLogFolder(config), core::resolveAgainstExecutableFolder("custom"));
}

}  // namespace
}  // namespace zlv::device::datecs
