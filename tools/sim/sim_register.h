#pragma once
// The simulated register as a byte-stream device: frames in, control bytes
// and answer frames out, with the register's timing (SYN every cadence tick
// while a command runs), the duplicate-SEQ guard, scripted faults and the
// journal. Front ends (the in-process endpoint, TCP, a pty) open a session
// per connection and move bytes; the fiscal state belongs to the register and
// outlives every session.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tools/sim/sim_faults.h"
#include "tools/sim/sim_frame.h"
#include "tools/sim/sim_journal.h"
#include "tools/sim/sim_model.h"
#include "tools/sim/sim_time.h"

namespace zlv::sim {

// Which repeated frames the register refuses to run again.
enum class DuplicateGuard {
    Seq,     // a frame whose SEQ equals the previous frame's SEQ
    SeqCmd,  // ... and whose CMD equals it as well
    Off,
};

// Where "the previous frame" is remembered.
enum class GuardScope {
    Connection,  // per connection: a new connection starts afresh
    Register,    // across connections: the register is one device whatever the connection (default)
};

struct RegisterOptions {
    int synIntervalMs = 60;         // SYN cadence while a command is being processed
    int readMs = 5;                 // processing time of a command that prints nothing
    int printMs = 150;              // processing time of a command that prints
    int reportMs = 1500;            // X and Z reports
    std::map<int, int> durationMs;  // per-command override
    int staleFrameMs = 1000;        // an unfinished request is dropped after this silence
    DuplicateGuard guard = DuplicateGuard::Seq;
    GuardScope guardScope = GuardScope::Register;
    bool nakBadFrames = true;  // false: a frame it cannot read gets no answer at all
};

struct RegisterOutput {
    Bytes bytes;
    bool close = false;  // the register drops the connection
    // Steady time (microseconds) at which the first of the bytes was due;
    // a front end that noticed them later starts them on the line from here.
    std::int64_t dueUs = -1;
};

class Register {
public:
    Register(TimeSource& time, RegisterState state = {}, RegisterOptions options = {});

    // What crossed the line and how long the register worked, since the
    // start or the last clear-stats; for measuring the time others add.
    struct Stats {
        std::int64_t bytesIn = 0;
        std::int64_t bytesOut = 0;      // answer frames, NAKs and SYNs
        std::int64_t synBytes = 0;      // of bytesOut: SYNs sent while busy
        std::int64_t frames = 0;        // request frames read whole
        std::int64_t processingMs = 0;  // from each frame read to its answer due
    };
    Stats stats();

    int openSession(const std::string& peer);
    void closeSession(int id);
    // atUs: when the bytes were through (steady microseconds); now when not given.
    void receive(int id, const Bytes& bytes, std::int64_t atUs = -1);
    // Everything due by now on this session.
    RegisterOutput poll(int id);
    // Steady time (microseconds) of the next byte due on this session, or nothing.
    std::optional<std::int64_t> nextDueUs(int id);

    // One control command; the reply ends with "OK" or "ERROR ..." on its own line.
    std::string control(const std::string& line);

    Journal& journal() { return journal_; }
    FaultScript& faults() { return faults_; }
    std::string stateText();
    bool setState(const std::string& key, const std::string& value, std::string* error);
    bool loadState(const std::string& text, std::string* error);
    // Forgets the previous frame of every scope (a power cycle of the line).
    void resetGuard();
    // Runs f with the model under the register's lock.
    template <class F>
    auto withModel(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(model_);
    }
    std::int64_t registerNow();  // register clock, local seconds
    const RegisterOptions& options() const { return options_; }
    TimeSource& timeSource() { return time_; }

private:
    struct LastAnswer {
        bool valid = false;
        std::uint8_t seq = 0;
        std::uint16_t cmd = 0;
        Bytes data;
        StatusBytes status{};
    };
    struct Pending {
        std::int64_t dueUs = 0;
        Bytes bytes;
        bool send = true;
        bool closeAfter = false;
        bool syn = true;
        std::string note;
    };
    struct Session {
        std::string peer;
        RequestReader reader;
        std::int64_t lastRxUs = 0;
        std::optional<Pending> pending;
        std::int64_t nextSynUs = 0;
        bool synForever = false;
        bool closeRequested = false;
        LastAnswer last;
    };

    void handleFrame(Session& s, const RequestFrame& f, std::int64_t now);
    int durationFor(int cmd) const;
    std::string clockText();
    void note(const std::string& kind, const std::string& text);

    TimeSource& time_;
    RegisterOptions options_;
    std::mutex mutex_;
    RegisterModel model_;
    Journal journal_;
    FaultScript faults_;
    std::map<int, Session> sessions_;
    int nextSession_ = 1;
    std::int64_t frameCount_ = 0;
    Stats stats_;
    LastAnswer registerLast_;
};

}  // namespace zlv::sim
