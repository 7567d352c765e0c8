/*
 * Turns incoming request bytes into journaled commands on the model and schedules what goes back
 * on the line. Bytes enter through receive, which cuts them into frames and hands good ones to
 * handleFrame; that applies the duplicate guard and fault rules, runs the model at once and parks
 * the encoded answer as the session's single pending item. Nothing is sent there: poll later
 * releases SYN bytes and the answer as their due times pass, and nextDueUs tells a front end when
 * to poll again. Sessions share the model, journal, fault script and counters under one
 * non-recursive mutex, while control offers the text commands on top.
 */
#include "tools/sim/sim_register.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace zlv::sim {

namespace {

// The register keeps its timing in microseconds; settings and faults say milliseconds.
constexpr std::int64_t micros(std::int64_t ms) { return ms * 1000; }

// What the journal says about request bytes that were not a good frame: their
// length and, when the frame head can be read, its command code. The bytes
// themselves may hold the operator password and are never written.
std::string unreadBytesText(const Bytes& b) {
    std::string out = "length=" + std::to_string(b.size());
    // Ten bytes are the least that reach the last command digit at index 9; anything shorter, or
    // without the leading 0x01, is reported by length alone.
    if (b.size() >= 10 && static_cast<unsigned char>(b[0]) == 0x01) {
        unsigned cmd = 0;
        for (std::size_t i = 6; i < 10; ++i) {
            const unsigned char c = static_cast<unsigned char>(b[i]);
            // The command is four characters of 0x30 to 0x3F, each carrying four bits, high digit
            // first. The bytes 30 30 34 35 give 0x0045, so cmd=69. One character outside the range
            // makes the whole number unreadable, and only the length is returned.
            if (c < 0x30 || c > 0x3F) return out;
            cmd = (cmd << 4) | (c - 0x30u);
        }
        out += " cmd=" + std::to_string(cmd);
    }
    return out;
}

std::string seqText(std::uint8_t seq) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", seq);
    return buf;
}

// The request data as the journal shows it; the operator password of
// command 48 never appears there.
std::string journalData(int cmd, const Bytes& data) {
    if (cmd == 48) return "<redacted-cmd48-request>";
    return readableData(data);
}

const char* actionName(FaultAction a) {
    switch (a) {
        case FaultAction::NoAnswer: return "noanswer";
        case FaultAction::Lost: return "lost";
        case FaultAction::Nak: return "nak";
        case FaultAction::SynForever: return "synforever";
        case FaultAction::Partial: return "partial";
        case FaultAction::BadBcc: return "badbcc";
        case FaultAction::BadSeq: return "badseq";
        case FaultAction::BadCmd: return "badcmd";
        case FaultAction::Error: return "error";
        case FaultAction::Status: return "status";
        case FaultAction::Close: return "close";
        case FaultAction::Delay: return "delay";
        case FaultAction::Garbage: return "garbage";
        case FaultAction::Reply: return "reply";
        case FaultAction::Refuse: return "refuse";
    }
    return "?";
}

// Sorts commands for timing only: durationFor uses it to choose between printMs and readMs, so a
// number added or removed here changes how long a command keeps the register busy, not what it
// does.
bool printsPaper(int cmd) {
    switch (cmd) {
        case 38:
        case 39:
        case 42:
        case 48:
        case 49:
        case 51:
        case 53:
        case 54:
        case 56:
        case 60:
        case 70:
        case 84:
        case 109:
        case 125: return true;
        default: return false;
    }
}

}  // namespace

// The time source is kept by reference, so it must outlive the register.
Register::Register(TimeSource& time, RegisterState state, RegisterOptions options)
    : time_(time), options_(std::move(options)), model_(std::move(state)) {}

// Reads the clock offset from the model without locking, so callers hold mutex_ already. Whole
// seconds are taken before the offset is added: localMs 5999 with an offset of 3600 gives 3605.
std::string Register::clockText() { return isoText(time_.localMs() / 1000 + model_.state().clockOffsetSeconds); }

// Needs mutex_ held, because the time stamp comes from clockText.
void Register::note(const std::string& kind, const std::string& text) { journal_.add(clockText(), kind, text); }

// Repeats the sum of clockText under the lock, for callers outside the class; code that already
// holds mutex_ must not call it, since the mutex cannot be taken twice by one thread.
std::int64_t Register::registerNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    return time_.localMs() / 1000 + model_.state().clockOffsetSeconds;
}

// Ids count up from 1 and are not reused, so a late call with the id of a closed session finds
// nothing instead of reaching another connection.
int Register::openSession(const std::string& peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = nextSession_++;
    Session s;
    s.peer = peer;
    s.lastRxUs = time_.steadyUs();
    sessions_.emplace(id, std::move(s));
    note("connect", "session=" + std::to_string(id) + " peer=" + peer);
    return id;
}

// An unknown id is ignored, so closing twice does no harm. An unsent answer is dropped with the
// session, but the command behind it has already changed the model; with the guard at Register
// scope a resend on a new connection still gets that answer.
void Register::closeSession(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    Session& s = it->second;
    // Answers a fault had already marked as not to be sent are left out here.
    if (s.pending && s.pending->send) {
        note("tx-lost",
             "session=" + std::to_string(id) + " connection closed before the answer " + s.pending->note + " was sent");
    }
    sessions_.erase(it);
    note("disconnect", "session=" + std::to_string(id));
}

// A per-command override wins over everything, even for command 69; then comes the report time,
// then the split between printing and reading commands.
int Register::durationFor(int cmd) const {
    if (auto it = options_.durationMs.find(cmd); it != options_.durationMs.end()) return it->second;
    if (cmd == 69) return options_.reportMs;
    return printsPaper(cmd) ? options_.printMs : options_.readMs;
}

void Register::receive(int id, const Bytes& bytes, std::int64_t atUs) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end() || bytes.empty()) return;
    Session& s = it->second;
    // The arrival time may lie in the past but is capped at the present. Due times count from it,
    // so a late read does not lengthen the answer: bytes that arrived at 1000 us and were read at
    // 4000 us make a 5 ms command due at 6000 us, not 9000.
    const std::int64_t now = atUs >= 0 ? std::min(atUs, time_.steadyUs()) : time_.steadyUs();
    s.lastRxUs = now;
    stats_.bytesIn += static_cast<std::int64_t>(bytes.size());
    // One batch can hold several events. They are handled in order, so a second good frame in the
    // same batch meets the pending answer of the first and is ignored as busy.
    for (auto& e : s.reader.feed(bytes)) {
        switch (e.kind) {
            case ReaderEvent::Kind::Garbage:
                note("rx-garbage", "session=" + std::to_string(id) + " " + unreadBytesText(e.bytes));
                break;
            case ReaderEvent::Kind::BadFrame:
                // A frame that cannot be trusted is refused at once and never run.
                note("rx-bad",
                     "session=" + std::to_string(id) + " reason=" + e.reason + " " + unreadBytesText(e.bytes));
                // A session has room for one pending item, so a NAK must not replace an answer
                // still on its way. For the same reason several bad frames in one batch bring a
                // single NAK.
                if (options_.nakBadFrames && !s.pending && !s.synForever) {
                    Pending p;
                    // Due at once, so the next poll sends it, with no SYN before it.
                    p.dueUs = now;
                    p.bytes = Bytes(1, static_cast<char>(kNak));
                    p.syn = false;
                    p.note = "NAK";
                    s.pending = p;
                    note("tx-nak", "session=" + std::to_string(id) + " reason=" + e.reason);
                }
                break;
            case ReaderEvent::Kind::Frame: handleFrame(s, e.frame, now); break;
        }
    }
}

Register::Stats Register::stats() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

// Called by receive with mutex_ held. The model runs here, at the moment the frame is read; the
// processing time only delays the answer, so state and journal change before the host hears
// anything.
void Register::handleFrame(Session& s, const RequestFrame& f, std::int64_t now) {
    // Counts across all sessions and includes frames ignored as busy. It numbers the journal
    // entries and is passed to the fault rules, so clear-stats leaves it alone and resets only
    // stats_.frames.
    ++frameCount_;
    ++stats_.frames;
    const std::string head =
        "frame=" + std::to_string(frameCount_) + " seq=" + seqText(f.seq) + " cmd=" + std::to_string(f.cmd);
    note("rx", head + " data=" + journalData(f.cmd, f.data));
    if (s.pending || s.synForever) {
        // A real register reads nothing while it is busy with a command.
        note("rx-busy", head + " ignored: the register is still busy");
        return;
    }
    // Asked only after the busy check, so an ignored frame is not matched against the fault rules.
    const auto rule = faults_.match(f.cmd, frameCount_);
    if (rule) note("fault", head + " action=" + actionName(rule->action) + " rule: " + rule->source);

    // A reference, so the assignment further down updates whichever memory the scope selects.
    LastAnswer& last = options_.guardScope == GuardScope::Connection ? s.last : registerLast_;
    // With the guard at Seq the command number does not matter: after SEQ 0x21 with command 53, a
    // frame with SEQ 0x21 and command 54 gets the answer to 53 again. With SeqCmd that second
    // frame runs.
    const bool duplicate = options_.guard != DuplicateGuard::Off && last.valid && last.seq == f.seq &&
                           (options_.guard == DuplicateGuard::Seq || last.cmd == f.cmd);
    // Whether the command runs; exec=1 runs it whatever shape the fault gives the answer.
    const bool executes = !duplicate && (!rule || rule->executes());

    LastAnswer answer;
    answer.seq = f.seq;
    answer.cmd = f.cmd;
    int duration = durationFor(f.cmd);
    if (duplicate) {
        // Copies SEQ, command, data and status as remembered, so the status shows the register as
        // it was then. Repeating takes readMs even when the first run printed.
        answer = last;
        duration = options_.readMs;
        note("duplicate", head + " same SEQ as the previous frame (cmd=" + std::to_string(last.cmd) +
                              "): not executed, previous answer sent again");
    } else if (executes) {
        // Read once, so the model and each journal entry of this command share the same second
        // even if the clock ticks on meanwhile.
        const std::int64_t regNow = time_.localMs() / 1000 + model_.state().clockOffsetSeconds;
        const std::string when = isoText(regNow);
        auto effect = [&](const std::string& kind, const std::string& text) { journal_.add(when, kind, text); };
        const ModelAnswer a = model_.execute(f.cmd, f.data, regNow, isSummerTime(regNow), effect);
        answer.data = a.data;
        answer.status = model_.status(&a);
        answer.valid = true;
    } else {
        // Not run: an answer frame, when the fault sends one, carries no result.
        answer.status = model_.status();
        answer.valid = true;
        note("not-executed", head + " (scripted fault)");
    }
    // Replaces only the answer data; if the command ran, its effects stay in the model.
    if (rule && rule->action == FaultAction::Error) {
        answer.data = std::to_string(rule->code) + "\t";
        // A duplicate keeps its remembered status; otherwise the status is taken afresh, without
        // the result of the run, since the answer now reports something else.
        if (!duplicate) answer.status = model_.status();
    }
    if (rule && rule->action == FaultAction::Reply) {
        answer.data = rule->reply;
        if (!duplicate) answer.status = model_.status();
    }
    if (rule && rule->action == FaultAction::Refuse) {
        // Code 0 means a refusal without a code, sent as empty data.
        answer.data = rule->code != 0 ? std::to_string(rule->code) + "\t" : std::string();
        if (!duplicate) answer.status = model_.status();
    }
    // The bits of any rule that names some (status, error, refuse).
    if (rule) {
        for (int i = 0; i < 8; ++i) {
            // Bits are set first and cleared afterwards, so a bit named in both masks ends up
            // clear: status 0x80 with mask 0x21 and clear 0x20 becomes 0xA1, then 0x81.
            answer.status[i] =
                static_cast<std::uint8_t>((answer.status[i] | rule->statusMask[i]) & ~rule->statusClear[i]);
        }
    }

    // Faults that send no answer frame. What the register remembers for its duplicate
    // guard follows whether the command ran or an answer went out: a resend of a command
    // that ran gets its answer again instead of running twice.
    const FaultAction action = rule ? rule->action : FaultAction::Delay;
    const bool sendsFrame = !rule || (action != FaultAction::Nak && action != FaultAction::SynForever &&
                                      action != FaultAction::Close && action != FaultAction::NoAnswer);
    // Stored after the data and status faults but before the wire faults, so a resend repeats a
    // scripted error yet not a wrong SEQ or a cut frame. When nothing ran and no frame goes out,
    // the old memory stays and a resend counts as a new request.
    if (executes || duplicate || sendsFrame) last = answer;
    if (rule && action == FaultAction::Nak) {
        Pending p;
        // A command that ran holds the NAK back for its processing time; otherwise the NAK is due
        // immediately.
        p.dueUs = now + (executes ? micros(duration) : 0);
        p.bytes = Bytes(1, static_cast<char>(kNak));
        p.syn = executes;  // SYN while the command runs, then the NAK
        p.note = "NAK";
        s.nextSynUs = now + micros(options_.synIntervalMs);
        s.pending = p;
        note("tx-nak", head + " (scripted)");
        return;
    }
    if (rule && action == FaultAction::SynForever) {
        // Nothing clears this flag, so the session stays busy and ignores later frames until it is
        // closed.
        s.synForever = true;
        s.nextSynUs = now + micros(options_.synIntervalMs);
        return;
    }
    // With nothing run and nothing to repeat, the next poll simply closes. If the command ran or
    // is a duplicate, the close travels as a pending item below instead.
    if (rule && !executes && !duplicate && action == FaultAction::Close) {
        s.closeRequested = true;
        return;
    }
    // Leaves no pending item, so the register is free for the next frame. A command that did run
    // goes on below and keeps the register busy in silence for its duration.
    if (rule && !executes && !duplicate && action == FaultAction::NoAnswer) return;

    // Shape the answer on the wire.
    std::uint8_t seq = answer.seq;
    std::uint16_t cmd = answer.cmd;
    int bccDelta = 0;
    Pending p;
    p.note = "seq=" + seqText(answer.seq) + " cmd=" + std::to_string(answer.cmd) + " data=" + readableData(answer.data);
    if (rule) {
        switch (rule->action) {
            // Steps to a neighbouring SEQ, 0x21 becoming 0x22, and wraps from 0xFF to 0x20. The
            // remembered answer and the journal note keep the real one.
            case FaultAction::BadSeq: seq = static_cast<std::uint8_t>(seq == 0xFF ? 0x20 : seq + 1); break;
            case FaultAction::BadCmd: cmd = static_cast<std::uint16_t>(cmd + 1); break;
            case FaultAction::BadBcc: bccDelta = 1; break;
            case FaultAction::Delay:
                // Replaces the normal processing time instead of adding to it.
                duration = rule->ms;
                p.syn = rule->syn;
                break;
            case FaultAction::Lost: p.send = false; break;  // SYN still came while it ran
            case FaultAction::NoAnswer:
                p.send = false;
                p.syn = false;
                break;
            case FaultAction::Close:
                p.send = false;
                p.closeAfter = true;
                duration = 0;
                break;
            default: break;
        }
    }
    p.bytes = encodeAnswerFrame(seq, cmd, answer.data, answer.status, bccDelta);
    if (rule && rule->action == FaultAction::Partial) {
        // A negative count means half the frame: 40 bytes become 20. A larger count than the frame
        // is capped, as resize would otherwise pad it with zero bytes.
        const std::size_t n = rule->bytes < 0 ? p.bytes.size() / 2 : std::min<std::size_t>(rule->bytes, p.bytes.size());
        p.bytes.resize(n);
    }
    // Put in front of the answer in the same buffer, so both leave in one piece when the answer is
    // due.
    if (rule && rule->action == FaultAction::Garbage) p.bytes = rule->garbage + p.bytes;
    p.dueUs = now + micros(duration);
    stats_.processingMs += duration;
    // The first SYN comes one interval after the frame, not at once. With the defaults a 150 ms
    // print gives SYN at 60 and 120 ms, while a 5 ms read ends before any is due.
    s.nextSynUs = now + micros(options_.synIntervalMs);
    s.pending = p;
}

// Drives the session forward: besides collecting bytes it ends the busy time, drops stale input
// and reports a close. An unknown session answers with close, so a front end lets go of its
// connection.
RegisterOutput Register::poll(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    RegisterOutput out;
    auto it = sessions_.find(id);
    if (it == sessions_.end()) {
        out.close = true;
        return out;
    }
    Session& s = it->second;
    const std::int64_t now = time_.steadyUs();
    // An interval of zero or less falls back to 60 ms here, since the loops below advance by it
    // and would otherwise not move on.
    const std::int64_t interval = micros(options_.synIntervalMs > 0 ? options_.synIntervalMs : 60);
    constexpr std::size_t kMaxSynPerPoll = 100000;
    struct CountOut {
        Stats& st;
        RegisterOutput& out;
        std::size_t before;
        ~CountOut() { st.bytesOut += static_cast<std::int64_t>(out.bytes.size() - before); }
    } countOut{stats_, out, out.bytes.size()};
    if (s.synForever) {
        // After a long gap the missed SYNs are caught up one by one, up to the cap. nextSynUs
        // moves only for bytes really added, so the rest follow on the next poll.
        while (s.nextSynUs <= now && out.bytes.size() < kMaxSynPerPoll) {
            if (out.dueUs < 0) out.dueUs = s.nextSynUs;
            out.bytes.push_back(static_cast<char>(kSyn));
            ++stats_.synBytes;
            s.nextSynUs += interval;
        }
    }
    if (s.pending) {
        Pending& p = *s.pending;
        if (p.syn) {
            // Strictly before the due time: a SYN falling on the same instant gives way to the
            // answer. Polled late at 200 ms, a 150 ms command yields the SYNs of 60 and 120 ms and
            // then the answer, with out.dueUs at the 60 ms mark.
            while (s.nextSynUs < p.dueUs && s.nextSynUs <= now && out.bytes.size() < kMaxSynPerPoll) {
                if (out.dueUs < 0) out.dueUs = s.nextSynUs;
                out.bytes.push_back(static_cast<char>(kSyn));
                ++stats_.synBytes;
                s.nextSynUs += interval;
            }
        }
        if (p.dueUs <= now) {
            if (p.send) {
                // Set only if no SYN came first and there are bytes to send; a frame cut to
                // nothing leaves it at -1.
                if (out.dueUs < 0 && !p.bytes.empty()) out.dueUs = p.dueUs;
                out.bytes += p.bytes;
                // NAKs were journaled when they were scheduled, so they are not written a second
                // time.
                if (p.note != "NAK") note("tx", "session=" + std::to_string(id) + " " + p.note);
            } else if (!p.closeAfter) {
                note("tx-lost", "session=" + std::to_string(id) + " " + p.note + " (scripted)");
            }
            // Acted on by the close check further down in this same poll.
            if (p.closeAfter) s.closeRequested = true;
            // Frees the register for the next frame, also when the answer was withheld.
            s.pending.reset();
        }
    }
    // The silence is measured from the last bytes of any kind, so a request arriving slowly
    // survives as long as each gap stays below staleFrameMs.
    if (s.reader.pending() && now - s.lastRxUs >= micros(options_.staleFrameMs)) {
        note("rx-stale",
             "session=" + std::to_string(id) + " unfinished frame dropped: " + unreadBytesText(s.reader.dropStale()));
    }
    if (s.closeRequested) {
        out.close = true;
        if (!s.synForever) note("close", "session=" + std::to_string(id) + " closed by the register");
        // The close is reported once; the session itself remains until the front end calls
        // closeSession.
        s.closeRequested = false;
    }
    return out;
}

// Returns the earliest moment at which poll has work, covering everything poll acts on: SYNs, the
// pending item, the stale-frame limit and a close. Leaving one out would let a front end sleep
// past it. Nothing is returned for an idle or unknown session.
std::optional<std::int64_t> Register::nextDueUs(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    const Session& s = it->second;
    std::optional<std::int64_t> due;
    auto consider = [&](std::int64_t t) {
        if (!due || t < *due) due = t;
    };
    // Zero lies in the past, so the front end polls without waiting.
    if (s.closeRequested) consider(0);
    if (s.synForever) consider(s.nextSynUs);
    if (s.pending) {
        // Considered even for an answer that will not be sent, because poll must still end the
        // busy time then. After SYNs at 60 and 120 ms the next would be at 180, so an answer due
        // at 150 wins.
        consider(s.pending->dueUs);
        if (s.pending->syn) consider(s.nextSynUs);
    }
    if (s.reader.pending()) consider(s.lastRxUs + micros(options_.staleFrameMs));
    return due;
}

std::string Register::stateText() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t regNow = time_.localMs() / 1000 + model_.state().clockOffsetSeconds;
    return model_.stateText(regNow);
}

bool Register::setState(const std::string& key, const std::string& value, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t regNow = time_.localMs() / 1000 + model_.state().clockOffsetSeconds;
    if (!model_.setKey(key, value, regNow, error)) return false;
    // Written only after the model accepted the change, with the password value kept out of the
    // journal.
    note("control", "set " + key + "=" + (key == "operator-password" ? "<hidden>" : value));
    return true;
}

bool Register::loadState(const std::string& text, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t regNow = time_.localMs() / 1000 + model_.state().clockOffsetSeconds;
    return model_.loadStateText(text, regNow, error);
}

// Clears both memories whichever scope is in use. Answers already pending are still sent.
void Register::resetGuard() {
    std::lock_guard<std::mutex> lock(mutex_);
    registerLast_ = LastAnswer{};
    for (auto& [id, s] : sessions_) s.last = LastAnswer{};
}

// Does not hold mutex_ for the whole command, because setState, stateText and resetGuard lock it
// themselves and a second lock on the same thread would hang.
std::string Register::control(const std::string& rawLine) {
    std::string line = rawLine;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
    }
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::string rest;
    std::getline(in, rest);
    // Removes only the separating space, so further leading spaces belong to the argument.
    // Trailing spaces are already gone by now, so a value set here cannot end in one.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    auto okReply = [](const std::string& body) { return body + "OK\n"; };
    auto errReply = [](const std::string& m) { return "ERROR " + m + "\n"; };
    if (word.empty()) return okReply("");
    if (word == "help") {
        return okReply(
            "state                  print the register state (key=value)\n"
            "set KEY VALUE          change one state key (see state)\n"
            "fault RULE             add a fault rule (cmd=.. action=..)\n"
            "faults                 list the fault rules\n"
            "clear-faults           remove every fault rule\n"
            "journal [SINCE]        print the journal (entries after number SINCE)\n"
            "mark                   print the number of the last journal entry\n"
            "stats                  bytes each way, frames and processing time since clear-stats\n"
            "clear-stats            start those figures again\n"
            "clear-journal          empty the journal\n"
            "reset-guard            forget the previous SEQ (power cycle of the line)\n"
            "quit                   stop the simulator\n");
    }
    if (word == "state") return okReply(stateText());
    if (word == "set") {
        std::istringstream kv(rest);
        std::string key, value;
        kv >> key;
        std::getline(kv, value);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (key.empty()) return errReply("usage: set KEY VALUE");
        std::string e;
        if (!setState(key, value, &e)) return errReply(e);
        return okReply("");
    }
    if (word == "fault") {
        std::string e;
        auto r = parseFaultRule(rest, &e);
        // A rule line may yield no rule without an error text, which is answered as an empty rule.
        if (!r) return errReply(e.empty() ? "empty fault rule" : e);
        faults_.add(*r);
        // Taken for note, which reads the clock offset from the model.
        std::lock_guard<std::mutex> lock(mutex_);
        note("control", "fault " + rest);
        return okReply("");
    }
    if (word == "faults") return okReply(faults_.text());
    if (word == "clear-faults") {
        faults_.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        note("control", "clear-faults");
        return okReply("");
    }
    if (word == "journal") {
        std::int64_t since = 0;
        if (!rest.empty()) {
            try {
                // stoll throws on text without a leading number and on a number too large, and
                // both get the usage reply. Text after the digits is ignored, so 12abc counts as
                // 12.
                since = std::stoll(rest);
            } catch (...) {
                return errReply("usage: journal [SINCE]");
            }
        }
        std::string body;
        for (const auto& e : journal_.since(since)) body += e.line() + "\n";
        return okReply(body);
    }
    if (word == "stats") {
        const Stats& t = stats_;
        return okReply("bytes-in=" + std::to_string(t.bytesIn) + "\nbytes-out=" + std::to_string(t.bytesOut) +
                       "\nsyn-bytes=" + std::to_string(t.synBytes) + "\nframes=" + std::to_string(t.frames) +
                       "\nprocessing-ms=" + std::to_string(t.processingMs) + "\n");
    }
    if (word == "clear-stats") {
        stats_ = Stats{};
        return okReply("");
    }
    if (word == "stats") {
        const Stats t = stats();
        return okReply("bytes-in=" + std::to_string(t.bytesIn) + "\nbytes-out=" + std::to_string(t.bytesOut) +
                       "\nsyn-bytes=" + std::to_string(t.synBytes) + "\nframes=" + std::to_string(t.frames) +
                       "\nprocessing-ms=" + std::to_string(t.processingMs) + "\n");
    }
    if (word == "clear-stats") {
        std::lock_guard<std::mutex> lock(mutex_);
        stats_ = Stats{};
        return okReply("");
    }
    // Taken before a test step and passed to the journal command afterwards, this number limits
    // the listing to what the step added.
    if (word == "mark") return okReply(std::to_string(journal_.lastIndex()) + "\n");
    if (word == "clear-journal") {
        journal_.clear();
        return okReply("");
    }
    if (word == "reset-guard") {
        resetGuard();
        return okReply("");
    }
    return errReply("unknown command: " + word + " (try help)");
}

}  // namespace zlv::sim
