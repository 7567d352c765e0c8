#pragma once
// The system's side of the wire against the simulated register, in one
// process: frames built by the system's own builder, bytes moved through the
// register's in-process endpoint on a stepped clock, answers read until the
// system's completion test says they are whole, then parsed, correlated and
// classified by the system's own code. Test code only: the product's own
// device link is built elsewhere.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/jobs/legacy_command.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/plan_options.h"
#include "core/planning/plan_records.h"
#include "device/datecs/answer_classification.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/device_identity.h"
#include "device/datecs/device_io.h"
#include "device/datecs/status_decode.h"
#include "device/datecs/v1_frame.h"
#include "tools/sim/sim_endpoint.h"
#include "tools/sim/sim_journal.h"
#include "tools/sim/sim_register.h"
#include "tests/devicelink/support/sim_device_link.h"
#include "tests/support/test_support.h"

namespace e2e {

namespace dd = zlv::device::datecs;
namespace sim = zlv::sim;
using ByteList = std::vector<std::uint8_t>;

inline ByteList toByteList(const sim::Bytes& b) { return ByteList(b.begin(), b.end()); }
inline sim::Bytes toSimBytes(const ByteList& b) { return sim::Bytes(b.begin(), b.end()); }

// One request and everything that came back for it.
struct Exchange {
    std::int32_t commandCode = 0;
    std::string payload;
    std::int32_t sequence = 0;  // the counter value the frame was built with
    bool built = false;
    std::string buildMessage;
    std::uint8_t seqByte = 0;  // the SEQ byte of the request
    ByteList request;
    ByteList received;
    bool complete = false;          // the completion test said so
    bool scannerDisagreed = false;  // the incremental scanner and the predicate differed
    bool closedByRegister = false;
    int synBeforeFrame = 0;
    bool nak = false;
    dd::DatecsV1ResponseParse parse;
    dd::DatecsResponseCorrelation correlation;
    dd::DatecsAnswerClassification classification;
    dd::DatecsStatusFlagDecode flags;
    dd::DatecsStatusDecode status;

    // An answer frame that belongs to this request and passed every check.
    bool readCompletely() const { return parse.ok && parse.isWrappedFrame && correlation.matches; }
    // Read completely, a success code, and status bytes that do not refuse.
    bool succeeded() const {
        return readCompletely() && classification.kind == dd::DatecsAnswerKind::Ok && flags.valid &&
               !flags.commandRefused;
    }
    std::string dataText() const { return std::string(parse.responseData.begin(), parse.responseData.end()); }
    std::string describe() const {
        return "cmd " + std::to_string(commandCode) + " seq " + std::to_string(seqByte) + ": " + parse.message + "; " +
               correlation.message + "; " + classification.detail + "; data=" + sim::readableData(dataText());
    }
};

// A register as a fresh shop has it: the simulator's defaults with its real
// timing (SYN every 60 ms while a command runs, 150 ms per printing
// command, 1.5 s per report).
class InProcessRegister {
public:
    explicit InProcessRegister(sim::RegisterState state = {}, sim::RegisterOptions options = {})
        : reg_(time_, std::move(state), std::move(options)) {
        // A fresh process as far as the SEQ numbers go: they start at 0x20.
        dd::seedDatecsSequenceForTesting(-1);
        dd::seedDatecsSequenceForTesting(0);
        connect();
    }

    sim::Register& reg() { return reg_; }
    sim::Journal& journal() { return reg_.journal(); }
    sim::ManualTime& time() { return time_; }
    zlv::core::AppConfig& config() { return config_; }
    // Answers read completely since the last connect().
    std::int32_t sequenceCounter() const { return counter_; }

    // A new connection, as every run of a plan starts; the SEQ numbers go on
    // from the process-wide counter.
    void connect() {
        endpoint_.reset();
        endpoint_ = std::make_unique<sim::Endpoint>(reg_, "e2e");
        counter_ = 0;
    }

    void setState(const std::string& key, const std::string& value) {
        std::string error;
        ASSERT_TRUE(reg_.setState(key, value, &error)) << key << ": " << error;
    }
    void fault(const std::string& rule) { ASSERT_EQ(reg_.control("fault " + rule), "OK\n") << rule; }

    // One command with the next number of the process-wide sequence counter,
    // as every frame the system sends takes one.
    Exchange exchange(std::int32_t commandCode, const std::string& payload) {
        std::lock_guard<std::recursive_mutex> lock(dd::deviceIoMutex());
        Exchange x = exchangeWithSequence(commandCode, payload, dd::takeDatecsSequence());
        if (x.readCompletely()) ++counter_;
        return x;
    }

    // The product's identity read (command 90) on the same register, over a
    // serial line (COM7) of its own.
    dd::DatecsDeviceIdentity readIdentity() {
        zlv::devicelink_test::SimDeviceLink link(reg_, time_);
        dd::ScopedDeviceLinkProvider scope(link);
        zlv::core::AppConfig config = config_;
        config.connectionType = zlv::core::ConnectionKind::COM;
        config.comPort = link.serialPortName;
        config.logFolder = logs_.path().string();
        return dd::readDatecsDeviceIdentity(config, 0);
    }

    // One command with a sequence number of the caller's choosing.
    Exchange exchangeWithSequence(std::int32_t commandCode, const std::string& payload, std::int32_t sequence) {
        Exchange x;
        x.commandCode = commandCode;
        x.payload = payload;
        x.sequence = sequence;
        const dd::FiscalFrameBuild build = dd::buildPosCompatibleFiscalFrame(commandCode, payload, sequence, config_);
        x.built = build.ok;
        x.buildMessage = build.message;
        if (!build.ok) return x;
        x.seqByte = build.build.frame.sequence;
        x.request = build.build.frame.rawFrame;
        transact(x, x.request);
        return x;
    }

    // The given bytes as the request of commandCode with SEQ byte seqByte.
    Exchange exchangeBytes(std::int32_t commandCode, std::uint8_t seqByte, const ByteList& frame) {
        Exchange x;
        x.commandCode = commandCode;
        x.built = true;
        x.seqByte = seqByte;
        x.request = frame;
        transact(x, frame);
        return x;
    }

    // The steps of a plan in order, stopping after the first that did not
    // succeed. A receipt copy (125) is sent, as the plan executor sends it,
    // with the Z report and receipt numbers of an earlier answer of the run:
    // fields 2 and 3 of a 48 or 56 answer, fields 3 and 4 of a 76 answer.
    std::vector<Exchange> runPlan(const zlv::core::DatecsPrintPlan& plan) {
        std::vector<Exchange> out;
        std::string zNumber, receiptNumber;
        for (const auto& step : plan.steps) {
            std::string payload = step.payloadText;
            if (step.commandCode == 125 && step.stepKind == zlv::core::DatecsPlanStepKind::ReceiptCopy) {
                if (zNumber.empty() || receiptNumber.empty()) {
                    ADD_FAILURE() << "no receipt numbers for the copy";
                    break;
                }
                payload = "3\t" + std::to_string(std::stoll(zNumber) * 10000 + std::stoll(receiptNumber)) + "\t1\t";
            }
            out.push_back(exchange(step.commandCode, payload));
            const Exchange& x = out.back();
            if (!x.succeeded()) break;
            const bool receiptAnswer = x.commandCode == 48 || x.commandCode == 56;
            if (receiptAnswer || x.commandCode == 76) {
                const std::string z = answerNumberField(x.dataText(), receiptAnswer ? 2 : 3);
                const std::string n = answerNumberField(x.dataText(), receiptAnswer ? 3 : 4);
                if (!z.empty()) zNumber = z;
                if (!n.empty()) receiptNumber = n;
            }
        }
        return out;
    }

    // Field n of an answer (field 0 is the result code) when it is a number.
    static std::string answerNumberField(const std::string& data, std::size_t n) {
        std::vector<std::string> fields(1);
        for (const char c : data) {
            if (c == '\t') {
                fields.emplace_back();
            } else {
                fields.back().push_back(c);
            }
        }
        if (n >= fields.size() || fields[n].empty() || fields[n].size() > 9) return {};
        for (const char c : fields[n]) {
            if (c < '0' || c > '9') return {};
        }
        return fields[n];
    }

    // The reader's patience: an answer ends after this much silence, or when
    // SYN bytes have stretched the wait to the command's extended limit.
    static constexpr int kSilenceLimitMs = 3000;

private:
    void transact(Exchange& x, const ByteList& request) {
        endpoint_->write(toSimBytes(request));
        dd::DatecsV1CompletionScanner scanner;
        const int extendedLimit = dd::datecsExtendedWaitLimitMs(x.commandCode);
        int silentMs = 0;
        int elapsedMs = 0;
        for (;;) {
            const sim::Bytes chunk = endpoint_->read();
            if (!chunk.empty()) {
                x.received.insert(x.received.end(), chunk.begin(), chunk.end());
                silentMs = 0;
            }
            const bool whole = dd::isCompleteDatecsV1Response(x.received);
            if (scanner(x.received) != whole) x.scannerDisagreed = true;
            if (whole) {
                x.complete = true;
                break;
            }
            if (endpoint_->closedByRegister()) {
                x.closedByRegister = true;
                break;
            }
            if (silentMs >= kSilenceLimitMs || elapsedMs >= extendedLimit) break;
            time_.advanceMs(1);
            ++silentMs;
            ++elapsedMs;
        }
        for (const std::uint8_t b : x.received) {
            if (b == 0x01) break;
            if (b == dd::kDatecsSyn) ++x.synBeforeFrame;
        }
        if (x.received.empty()) return;
        x.parse = dd::parseDatecsV1Response(x.received);
        x.nak = x.parse.controlName == "NAK" ||
                (!x.parse.leadingControlBytes.empty() && x.parse.leadingControlBytes.back() == dd::kDatecsNak);
        x.correlation = dd::correlateDatecsResponse(x.commandCode, x.seqByte, x.parse);
        x.classification =
            dd::describeCloseReceiptAnswer(dd::classifyDatecsAnswer(x.parse.responseData, x.nak), x.commandCode);
        x.flags = dd::decodeDatecsStatusFlags(x.parse.statusBytes);
        x.status = dd::decodeDatecsStatus(x.parse.statusBytes);
    }

    zlv::test::TempDir logs_;  // the raw exchange log of the identity reads
    sim::ManualTime time_;
    sim::Register reg_;
    std::unique_ptr<sim::Endpoint> endpoint_;
    zlv::core::AppConfig config_;
    std::int32_t counter_ = 0;
};

// The job text as the job file parser cuts it.
inline std::vector<zlv::core::LegacyCommand> jobLines(const std::string& text) {
    std::vector<zlv::core::LegacyCommand> commands;
    zlv::core::parseLegacyCommands(text, commands);
    return commands;
}

inline zlv::core::DatecsPrintPlan planJob(const std::vector<zlv::core::LegacyCommand>& commands,
                                          const zlv::core::AppConfig& config = {}) {
    return zlv::core::planRealJob(commands, zlv::core::printPlanOptionsFromConfig(config));
}

// What a job did at the register, by journal kind: receipts, sales, reports.
inline const std::vector<std::string>& fiscalEffectKinds() {
    static const std::vector<std::string> kinds = {
        "receipt-open",    "sale",           "text",           "subtotal",        "payment", "receipt-close",
        "receipt-cancel",  "nonfiscal-open", "nonfiscal-text", "nonfiscal-close", "cash-in", "cash-out",
        "report-x",        "report-z",       "drawer",         "display",         "beep",    "qr",
        "duplicate-print", "clock-set"};
    return kinds;
}

// The value of "key=" in a journal text, up to the next blank.
inline std::string journalValue(const std::string& text, const std::string& key) {
    const std::string needle = key + "=";
    std::size_t pos = 0;
    while ((pos = text.find(needle, pos)) != std::string::npos) {
        if (pos == 0 || text[pos - 1] == ' ') {
            const std::size_t start = pos + needle.size();
            const std::size_t end = text.find(' ', start);
            return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        pos += needle.size();
    }
    return {};
}

}  // namespace e2e
