// The register's line behaviour: SYN while busy, NAK for bad frames, the
// duplicate-SEQ guard, state across connections and every scripted fault.
#include <gtest/gtest.h>

#include "tests/tools/sim/sim_fixture.h"

using namespace zlv::sim;
using simtest::parse;
using simtest::Reply;
using simtest::request;

namespace {

class SimProtocol : public simtest::SimRegisterTest {};

// Fields of command 48: operator, password, till.
const std::string kOpen = "1\t9517\t1\t";
// Fields of command 49: name, tax group, price, quantity, type of discount or surcharge, its
// value, department, unit. The last four are left empty here.
const std::string kSale = "Item\t1\t1.00\t1\t\t\t\t\t";

}  // namespace

TEST_F(SimProtocol, SynEverySixtyMillisecondsWhileACommandPrints) {
    auto o = simtest::fastOptions();
    o.printMs = 200;
    make(o);
    const Reply r = ask(70, "0\t1.00\t");
    EXPECT_EQ(r.syn, 3);  // at 60, 120 and 180 ms
    EXPECT_TRUE(r.frame && r.bccOk);
    EXPECT_EQ(r.seq, 0x20);
    EXPECT_EQ(r.cmd, 70u);

    o.printMs = 2;
    // A duration set for command 69 takes the place of the general times: 1000 ms hold 16 SYN
    // intervals of 60 ms (960 ms), and the 17th would fall at 1020.
    o.durationMs[69] = 1000;
    make(o);
    EXPECT_EQ(ask(69, "X\t").syn, 16);

    // An answer lost on the line still had its SYN bytes before it.
    std::string e;
    reg->faults().add(*parseFaultRule("cmd=69 action=lost", &e));
    // raw() keeps the bytes as received, so the comparison below also proves that nothing but SYN
    // came.
    const std::string lost = raw(69, "X\t", 2000);
    EXPECT_EQ(lost, std::string(16, '\x16'));
    // One report from before the fault and one under it: action=lost drops the answer of a command
    // that has run.
    EXPECT_EQ(count("report-x"), 2u);
}

TEST_F(SimProtocol, BadFramesGetANakAndNeverRun) {
    std::string bad = request(0x20, 70, "0\t1.00\t");
    // Flipping the lowest bit keeps the byte within the digits 0x30..0x3F, so the frame fails on
    // its checksum and not on its form.
    bad[bad.size() - 2] = static_cast<char>(bad[bad.size() - 2] ^ 1);
    EXPECT_EQ(ep->transact(time, bad, 100, 1), "\x15");
    EXPECT_EQ(count("cash-in"), 0u);
    EXPECT_EQ(count("rx-bad"), 1u);

    // Garbage before a good frame is skipped; the frame runs.
    EXPECT_TRUE(parse(ep->transact(time, "\xFF\x42" + request(0x21, 70, "0\t1.00\t"), 100, 1)).frame);
    EXPECT_EQ(count("cash-in"), 1u);
    EXPECT_EQ(count("rx-garbage"), 1u);

    // Half a frame and silence: dropped after the stale limit, the line recovers.
    ep->write(request(0x22, 70, "0\t1.00\t").substr(0, 10));
    // The ten bytes stop before the data, so the reader keeps waiting. 1100 ms of silence pass the
    // stale limit, and neither a NAK nor an answer is sent.
    EXPECT_EQ(ep->advance(time, 1100, 10), "");
    EXPECT_EQ(count("rx-stale"), 1u);
    EXPECT_TRUE(parse(ep->transact(time, request(0x23, 70, "0\t1.00\t"), 100, 1)).frame);
    // Two, not three: the cut frame did not run, and it left nothing behind to spoil the next one.
    EXPECT_EQ(count("cash-in"), 2u);
}

TEST_F(SimProtocol, AFrameWhileBusyIsIgnored) {
    auto o = simtest::fastOptions();
    o.printMs = 300;
    make(o);
    ep->write(request(0x20, 70, "0\t1.00\t"));
    // The clock has not moved since the first write, so the register is still at the start of its
    // 300 ms when this frame arrives.
    ep->write(request(0x21, 70, "0\t1.00\t"));
    const Reply r = parse(ep->advance(time, 400, 5));
    EXPECT_TRUE(r.frame);
    // The answer belongs to the first frame; the second is journalled as rx-busy and does not run
    // later either.
    EXPECT_EQ(r.seq, 0x20);
    EXPECT_EQ(count("cash-in"), 1u);
    EXPECT_EQ(count("rx-busy"), 1u);
}

TEST_F(SimProtocol, LostAnswerResentUnderTheSameSeqNeverPrintsTwice) {
    must(48, kOpen);
    must(49, kSale);
    std::string e;
    reg->faults().add(*parseFaultRule("cmd=56 action=lost", &e));
    const std::string close = request(0x30, 56, "");
    // The receipt closes although no answer arrives. From the host's side this looks the same as a
    // request that was not received.
    EXPECT_FALSE(parse(ep->transact(time, close, 500, 1)).frame);
    EXPECT_EQ(count("receipt-close"), 1u);

    // Same bytes, same SEQ: the register repeats the stored answer, receipt number included,
    // without running the command again.
    const Reply again = parse(ep->transact(time, close, 500, 1));
    ASSERT_TRUE(again.frame);
    EXPECT_EQ(again.cmd, 56u);
    EXPECT_EQ(again.seq, 0x30);
    EXPECT_EQ(again.code(), 0);
    EXPECT_EQ(again.field(1), "1");
    EXPECT_EQ(count("receipt-close"), 1u);
    EXPECT_EQ(count("duplicate"), 1u);

    // A new SEQ runs again (and is refused: the receipt is closed).
    EXPECT_EQ(parse(ep->transact(time, request(0x31, 56, ""), 500, 1)).code(), err::kReceiptClosed);
}

// DuplicateGuard::Seq takes a frame for a repeat when its SEQ equals the previous one, whatever
// the command; SeqCmd wants the same command as well; Off runs both frames. So 54 after 49 under
// one SEQ is held back by Seq and run by SeqCmd.
TEST_F(SimProtocol, DuplicateGuardModes) {
    struct Case {
        DuplicateGuard guard;
        unsigned secondCmd;
        bool secondRuns;
    };
    const std::vector<Case> cases = {
        {DuplicateGuard::Seq, 49, false},   {DuplicateGuard::Seq, 54, false}, {DuplicateGuard::SeqCmd, 49, false},
        {DuplicateGuard::SeqCmd, 54, true}, {DuplicateGuard::Off, 49, true},  {DuplicateGuard::Off, 54, true},
    };
    for (const auto& c : cases) {
        auto o = simtest::fastOptions();
        o.guard = c.guard;
        make(o);
        must(48, kOpen);
        // must(48) used SEQ 0x20 after make(), so 0x21 is new to the guard and the sale runs.
        ASSERT_EQ(parse(ep->transact(time, request(0x21, 49, kSale), 100, 1)).code(), 0);
        const std::string data = c.secondCmd == 49 ? kSale : "text\t";
        const Reply r = parse(ep->transact(time, request(0x21, c.secondCmd, data), 100, 1));
        // The first sale has run, so taking one off leaves 1 if the second frame ran and 0 if it
        // was held back.
        const std::size_t ran = count("sale") + count("text") - 1;
        EXPECT_EQ(ran == 1, c.secondRuns) << static_cast<int>(c.guard) << " " << c.secondCmd;
        // A repeat that did not run answers with the previous answer, its CMD included.
        EXPECT_EQ(r.cmd, c.secondRuns ? c.secondCmd : 49u);
    }
}

TEST_F(SimProtocol, GuardScopeAndStateAcrossConnections) {
    // Fiscal state lives in the register, not in the connection.
    must(48, kOpen);
    must(49, kSale);
    ep->reconnect();
    const Reply st = must(76);
    EXPECT_EQ(st.field(1), "1");
    EXPECT_EQ(st.field(5), "1");
    {
        Endpoint second(*reg, "second");
        // SEQ 0x50 differs from the last one used. With the same SEQ the guard, which spans
        // connections by default, would take this for a repeat.
        const Reply other = parse(second.transact(time, request(0x50, 76, ""), 100, 1));
        EXPECT_EQ(other.field(1), "1");
    }
    must(56);
    EXPECT_EQ(count("receipt-close"), 1u);

    // By default the previous frame is remembered over a reconnect: the register
    // is one device whatever the connection.
    make(simtest::fastOptions());
    EXPECT_TRUE(parse(ep->transact(time, request(0x20, 70, "0\t1.00\t"), 100, 1)).frame);
    ep->reconnect();
    // The reconnect did not clear the guard, so the same bytes are answered as a duplicate and the
    // cash is not added twice.
    EXPECT_TRUE(parse(ep->transact(time, request(0x20, 70, "0\t1.00\t"), 100, 1)).frame);
    EXPECT_EQ(count("cash-in"), 1u);
    EXPECT_EQ(count("duplicate"), 1u);
    // Once the previous frame is forgotten, the same bytes count as new and run.
    reg->resetGuard();
    EXPECT_TRUE(parse(ep->transact(time, request(0x20, 70, "0\t1.00\t"), 100, 1)).frame);
    EXPECT_EQ(count("cash-in"), 2u);

    // Asked for per connection, a new connection may start again at SEQ 0x20.
    auto o = simtest::fastOptions();
    o.guardScope = GuardScope::Connection;
    make(o);
    EXPECT_TRUE(parse(ep->transact(time, request(0x20, 70, "0\t1.00\t"), 100, 1)).frame);
    ep->reconnect();
    // With the guard bound to the connection the reused SEQ runs: two cash-ins and no duplicate.
    EXPECT_TRUE(parse(ep->transact(time, request(0x20, 70, "0\t1.00\t"), 100, 1)).frame);
    EXPECT_EQ(count("cash-in"), 2u);
    EXPECT_EQ(count("duplicate"), 0u);
}

// Every action with its default, exec=0 and exec=1: exec decides only whether
// the command runs; the action alone shapes what comes back on the wire.
TEST_F(SimProtocol, EachScriptedFaultWithAndWithoutExecution) {
    enum Expect {
        Nothing,
        Nak,
        SynOnly,
        Partial,
        BadBcc,
        BadSeq,
        BadCmd,
        Code,
        PaperBit,
        Closed,
        Garbage,
        Frame,
        Refusal,
        CodeWithBits
    };
    struct Action {
        const char* rule;
        Expect expect;
        bool executedByDefault;
    };
    const std::vector<Action> actions = {
        {"cmd=70 action=noanswer", Nothing, false},
        {"cmd=70 action=lost", Nothing, true},
        {"cmd=70 action=nak", Nak, false},
        {"cmd=70 action=synforever", SynOnly, false},
        {"cmd=70 action=partial", Partial, true},
        {"cmd=70 action=partial bytes=3", Partial, true},
        {"cmd=70 action=badbcc", BadBcc, true},
        {"cmd=70 action=badseq", BadSeq, true},
        {"cmd=70 action=badcmd", BadCmd, true},
        {"cmd=70 action=error code=-111024", Code, false},
        {"cmd=70 action=status bits=paper-end", PaperBit, true},
        {"cmd=70 action=close", Closed, false},
        {"cmd=70 action=delay ms=50", Frame, true},
        {"cmd=70 action=garbage hex=41,42", Garbage, true},
        // The register family's refusal forms: empty data with the refusal
        // bits, or an error code beside them.
        {"cmd=70 action=refuse", Refusal, false},
        {"cmd=70 action=refuse code=-111018 bits=syntax", CodeWithBits, false},
        {"cmd=70 action=error code=-111018 bits=syntax", CodeWithBits, false},
    };
    for (const auto& a : actions) {
        for (const char* exec : {"", " exec=0", " exec=1"}) {
            const std::string text = std::string(a.rule) + exec;
            // Without exec= the action's own default decides: lost runs the command, noanswer does
            // not.
            const bool executed = *exec ? std::string(exec) == " exec=1" : a.executedByDefault;
            SCOPED_TRACE(text);
            make(simtest::fastOptions());
            std::string e;
            auto rule = parseFaultRule(text, &e);
            ASSERT_TRUE(rule) << e;
            reg->faults().add(*rule);
            // 400 ms hold six SYN intervals of 60 ms, which the SynOnly case counts on, and they
            // outlast the 50 ms delay.
            const std::string bytes = ep->transact(time, request(0x20, 70, "0\t1.00\t"), 400, 2);
            const Reply r = parse(bytes);
            EXPECT_EQ(count("cash-in"), executed ? 1u : 0u);
            EXPECT_EQ(count("receipt-open") + count("sale"), 0u);
            switch (a.expect) {
                // SYN bytes are allowed here; find_first_not_of() gives npos for an empty string
                // too.
                case Nothing: EXPECT_EQ(bytes.find_first_not_of('\x16'), std::string::npos); break;
                case Nak:
                    EXPECT_TRUE(r.nak);
                    EXPECT_EQ(bytes.back(), '\x15');
                    break;
                case SynOnly:
                    EXPECT_GE(r.syn, 6);
                    // Equal counts mean that no byte other than SYN came.
                    EXPECT_EQ(static_cast<std::size_t>(r.syn), bytes.size());
                    break;
                case Partial:
                    EXPECT_FALSE(r.frame);
                    ASSERT_FALSE(bytes.empty());
                    EXPECT_EQ(bytes[0], '\x01');
                    // With bytes= the cut is exact; without it the test asks just for the start
                    // byte and no complete frame.
                    if (text.find("bytes=3") != std::string::npos) {
                        EXPECT_EQ(bytes.size(), 3u);
                    }
                    break;
                case BadBcc: EXPECT_TRUE(r.frame && !r.bccOk); break;
                case BadSeq:
                    EXPECT_TRUE(r.frame && r.bccOk);
                    // One above the 0x20 that was sent. The checksum matches, so a host can tell
                    // this answer from its own by SEQ alone.
                    EXPECT_EQ(r.seq, 0x21);
                    break;
                case BadCmd:
                    EXPECT_TRUE(r.frame && r.bccOk);
                    // One above the command sent, again under a matching checksum and here with
                    // nothing else to give it away.
                    EXPECT_EQ(r.cmd, 71u);
                    break;
                case Code: EXPECT_EQ(r.code(), -111024); break;
                case PaperBit:
                    EXPECT_EQ(r.status[2] & 0x01, 0x01);
                    // A command that did not run answers without a result.
                    EXPECT_EQ(r.data, executed ? "0\t1.00\t" : "");
                    break;
                case Closed:
                    EXPECT_TRUE(ep->closedByRegister());
                    EXPECT_EQ(bytes, "");
                    break;
                case Garbage:
                    // hex=41,42 puts the letters AB ahead of an otherwise normal frame.
                    EXPECT_EQ(r.leading, "AB");
                    EXPECT_TRUE(r.frame && r.bccOk);
                    break;
                case Frame:
                    EXPECT_TRUE(r.frame && r.bccOk);
                    EXPECT_EQ(r.data, executed ? "0\t1.00\t" : "");
                    break;
                case Refusal:
                    EXPECT_TRUE(r.frame && r.bccOk);
                    EXPECT_EQ(r.data, "");
                    EXPECT_EQ(r.status[0] & 0x20, 0x20);  // general error
                    EXPECT_EQ(r.status[1] & 0x02, 0x02);  // command not permitted
                    break;
                case CodeWithBits:
                    EXPECT_EQ(r.code(), -111018);
                    EXPECT_EQ(r.status[0] & 0x21, 0x21);  // general error, syntax error
                    break;
            }
            // The rule is used up: the next frame is answered normally.
            if (a.expect != SynOnly && a.expect != Closed) {
                // SEQ 0x21 is new, so this answer comes from running 74 and not from the duplicate
                // guard.
                EXPECT_TRUE(parse(ep->transact(time, request(0x21, 74, ""), 400, 2)).frame);
            }
        }
    }
}

TEST_F(SimProtocol, DelayJustInsideAndJustPastALimit) {
    std::string e;
    reg->faults().add(*parseFaultRule("cmd=74 action=delay ms=3500", &e));
    const std::string early = ep->transact(time, request(0x20, 74, ""), 3000, 5);
    EXPECT_EQ(early, "");  // silent: no SYN either
    // The 3000 ms already waited plus 600 pass the 3500 ms delay, so the answer arrives late, in
    // this second wait, and is not dropped.
    EXPECT_TRUE(parse(ep->advance(time, 600, 5)).frame);

    reg->faults().add(*parseFaultRule("cmd=74 action=delay ms=2900 syn=1", &e));
    const Reply kept = parse(ep->transact(time, request(0x21, 74, ""), 3000, 5));
    EXPECT_TRUE(kept.frame);
    // syn=1 keeps SYN going through the delay: 2900 / 60 gives 48 whole intervals.
    EXPECT_EQ(kept.syn, 48);
}

TEST_F(SimProtocol, RulesByFrameNumberAndNthMatch) {
    std::string e;
    // frame= counts frames as they arrive, whatever their command; nth= counts those that match
    // the rule. The NAK therefore hits a 74 and leaves the count of 70s alone.
    ASSERT_TRUE(reg->faults().loadText("# script\n\nframe=2 action=nak\ncmd=70 nth=2 action=error code=-1\n", &e)) << e;
    EXPECT_TRUE(must(74).frame);                 // frame 1
    EXPECT_TRUE(parse(raw(74)).nak);             // frame 2
    EXPECT_EQ(must(70, "0\t1.00\t").code(), 0);  // first 70
    EXPECT_EQ(ask(70, "0\t1.00\t").code(), -1);  // second 70
    EXPECT_EQ(must(70, "0\t1.00\t").code(), 0);  // used up
    EXPECT_EQ(count("fault"), 2u);

    struct Bad {
        const char* text;
        const char* error;
    };
    const std::vector<Bad> bad = {
        {"action=nak", "a fault needs cmd=... or frame=..."},
        {"cmd=70", "a fault needs action=..."},
        {"cmd=70 action=explode", "unknown action: explode"},
        {"cmd=70 action=error", "action=error needs code=..."},
        {"cmd=70 action=status bits=blue", "unknown status bit: blue"},
        {"cmd=x action=nak", "bad cmd: x"},
        {"cmd=70 action=nak colour=red", "unknown key: colour"},
    };
    for (const auto& b : bad) {
        std::string err;
        // A refused rule gives an empty result and sets the error, which is compared word for
        // word.
        EXPECT_FALSE(parseFaultRule(b.text, &err)) << b.text;
        EXPECT_EQ(err, b.error) << b.text;
    }
    FaultScript script;
    EXPECT_FALSE(script.loadText("cmd=70 action=nak\ncmd=70 action=explode\n", &e));
    // Lines are counted from 1, so the second rule is named by its place in the text.
    EXPECT_EQ(e, "fault script line 2: unknown action: explode");
}

namespace {

// A steady clock that moves in microseconds.
class MicroClock final : public TimeSource {
public:
    // Cuts off the fraction: at 10,900 us this says 10. Due times built on it would lose the 900
    // us.
    std::int64_t steadyMs() override { return us / 1000; }
    std::int64_t steadyUs() override { return us; }
    std::int64_t localMs() override { return 1736936430000 + us / 1000; }
    // Starts between two whole milliseconds, so that rounding would show in the due times.
    std::int64_t us = 10'900;
};

}  // namespace

TEST(SimTiming, ProcessingRunsToTheMicrosecondFromWhenTheRequestWasThrough) {
    MicroClock clock;
    RegisterOptions o;
    o.readMs = 1;
    Register reg(clock, RegisterState{}, o);
    const int s = reg.openSession("test");

    // Read at 10.9 ms: due at 11.9 ms, not at the next whole millisecond.
    reg.receive(s, request(0x20, 90, ""));
    EXPECT_EQ(reg.nextDueUs(s), 11'900);
    clock.us = 11'000;
    // Counted in whole milliseconds, 10 plus 1, the answer would be due now; in microseconds it is
    // still 900 us early.
    EXPECT_EQ(reg.poll(s).bytes, "");
    clock.us = 11'900;
    RegisterOutput out = reg.poll(s);
    EXPECT_TRUE(parse(out.bytes).frame);
    EXPECT_EQ(out.dueUs, 11'900);

    // Handed over at 20 ms, through at 19.4 ms: due at 20.4 ms, and a poll
    // that comes late still says when the answer was due.
    clock.us = 20'000;
    // The third argument says when the request was through. Processing is counted from there,
    // 19,400 + 1,000 = 20,400, and not from the 20,000 of the call.
    reg.receive(s, request(0x21, 90, ""), 19'400);
    EXPECT_EQ(reg.nextDueUs(s), 20'400);
    clock.us = 20'750;
    out = reg.poll(s);
    EXPECT_TRUE(parse(out.bytes).frame);
    EXPECT_EQ(out.dueUs, 20'400);
    // Two requests at 1 ms each. Neither the 600 us before the second was handed over nor the 350
    // us of the late poll is counted.
    EXPECT_EQ(reg.stats().processingMs, 2);
}
