#pragma once
// Scripted faults. One rule per line of a fault script (or per control
// command "fault ..."), words of the form key=value:
//
//   cmd=56 action=lost              the answer to the next 56 is lost after it ran
//   frame=3 action=nak              the third frame received gets a NAK
//   cmd=49 nth=2 action=error code=-111016
//   cmd=48 action=delay ms=3500     answer 3.5 s late, silent (syn=1: SYN meanwhile)
//   cmd=74 action=status bits=paper-end,cover-open count=*
//
// Matching: cmd=N (that command code) and/or frame=N (the N-th frame
// received since start, counting every well-formed frame); nth=N picks the
// N-th matching frame (default 1); count=K applies it K times (default 1,
// "*" for ever). A rule that matched count times is used up.
//
// Actions. exec=0|1 decides whether the command runs on the register; the
// action alone shapes what goes back on the wire. A command that did not run
// answers (when the action sends an answer frame) with empty data.
//   noanswer   nothing comes back; not executed by default
//   lost       executed, the answer is lost (a resend with the same SEQ
//              gets it again through the duplicate guard)
//   nak        NAK; not executed by default (exec=1: SYN while it runs, then NAK)
//   synforever SYN every cadence tick until the connection closes; not executed by default
//   partial    executed, only the first bytes=N bytes of the answer (default half)
//   badbcc     executed, answer with a wrong BCC
//   badseq     executed, answer with SEQ+1
//   badcmd     executed, answer with CMD+1
//   error      answer data "code<TAB>" (code=...); not executed by default
//              (exec=1: the command runs, its answer is replaced by the error);
//              bits=... sets status bits beside the code
//   status     executed, the answer's status bytes get bits=... set
//              (paper-end, near-paper-end, cover-open, not-fiscalised,
//              clock-not-set, syntax, invalid-command, not-permitted;
//              receipt-closed clears both receipt-open bits)
//   close      the connection is closed after the request was read; not
//              executed by default (exec=1: executed first)
//   delay      executed, answer after ms=N (syn=1: SYN cadence meanwhile)
//   garbage    executed, the answer is preceded by hex=... (default 41 42 FF)
//   refuse     not executed, the register's refusal: empty data (code=N:
//              data "N<TAB>") with the status bits=... set (default
//              not-permitted), the way the register family answers a command
//              it will not run
//   reply      not executed, answer data data=... (hex bytes; empty: no data)
//              with the register's status bytes, as a register of another
//              firmware might answer

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zlv::sim {

enum class FaultAction {
    NoAnswer,
    Lost,
    Nak,
    SynForever,
    Partial,
    BadBcc,
    BadSeq,
    BadCmd,
    Error,
    Status,
    Close,
    Delay,
    Garbage,
    Reply,
    Refuse
};

struct FaultRule {
    std::optional<int> cmd;
    std::optional<std::int64_t> frame;
    int nth = 1;
    int count = 1;  // -1: for ever
    FaultAction action = FaultAction::NoAnswer;
    std::optional<bool> exec;
    int code = 0;
    std::uint8_t statusMask[8] = {0, 0, 0, 0, 0, 0, 0, 0};   // bits to set
    std::uint8_t statusClear[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // bits to clear
    int ms = 0;
    bool syn = false;
    int bytes = -1;
    std::string garbage = "AB\xFF";
    std::string reply;   // answer data of action=reply
    std::string source;  // the rule as written

    // Whether the command runs on the register under this fault.
    bool executes() const;
    // Matching state.
    int seen = 0;
    int used = 0;
};

// Parses one rule; empty lines and "#" comments give nothing and no error.
std::optional<FaultRule> parseFaultRule(const std::string& line, std::string* error);

// Sets bits by name ("paper-end" ...) into a status mask; false for an unknown name.
bool statusBitsByName(const std::string& name, std::uint8_t set[8], std::uint8_t clear[8]);

class FaultScript {
public:
    bool loadText(const std::string& text, std::string* error);
    bool loadFile(const std::string& path, std::string* error);
    void add(FaultRule rule);
    void clear();
    // The rule that fires for this frame, if any (its counters move on).
    std::optional<FaultRule> match(int cmd, std::int64_t frameNumber);
    std::string text() const;

private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
};

}  // namespace zlv::sim
