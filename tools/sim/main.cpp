// zelvane-sim: a simulated DATECS fiscal register for tests and the demo.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/sim/sim_register.h"
#include "tools/sim/sim_server.h"

namespace {

// Turns command-line options into a simulated register and serves it until the server's run()
// returns. main first reads all options, keeping state settings and fault rules as text, then
// builds the register and applies the state file, the single settings, the faults and the journal
// in that order. Only then does the server start, so a bad setting ends the program before
// anything listens. Addresses and a "ready" line go to standard output for whoever started the
// program. This help text goes to standard output for --help and to standard error after a usage
// error.
const char* const kUsage =
    "Usage: zelvane-sim [options]\n"
    "A simulated DATECS fiscal register (wrapped V1 protocol) for tests and the demo.\n"
    "It listens on 127.0.0.1 only. State and journal are plain text.\n"
    "\n"
    "Front ends:\n"
    "  --tcp-port N          serve the register on 127.0.0.1:N (default 3999; 0 = any free port)\n"
    "  --no-tcp              do not listen on TCP\n"
    "  --pty                 also serve it on a pseudo-terminal and print its path (native only);\n"
    "                        point a serial port (or a Wine COM device) at that path\n"
    "  --control-port N      line-based control interface on 127.0.0.1:N (0 = any free port)\n"
    "  --stdin-control       read control commands from standard input\n"
    "                        (control commands: state, set, fault, faults, clear-faults,\n"
    "                        journal, mark, clear-journal, reset-guard, stats,\n"
    "                        clear-stats, help, quit)\n"
    "\n"
    "Register state and identity:\n"
    "  --state FILE          initial state, key=value lines as the control command state prints\n"
    "  --set KEY=VALUE       set one state key (repeatable; applied after --state)\n"
    "  --model TEXT          model name in the command 90 answer (default DP-25X)\n"
    "  --serial TEXT         serial number (default DT517985)\n"
    "  --fiscal-number TEXT  eight-digit fiscal-memory number (default 02517985)\n"
    "  --firmware TEXT       firmware revision (default 263453)\n"
    "  --identity-form F     command 90 answer form: tab (with a leading result code, default)\n"
    "                        or comma (no result code)\n"
    "  --operator-password P password of operators 1..20 (default 9517)\n"
    "  --not-fiscalised      the register is not fiscalised (status byte 5 bit 3 clear)\n"
    "\n"
    "Faults and journal:\n"
    "  --faults FILE         fault script, one rule per line (cmd=N|frame=N [nth=N] [count=K|*]\n"
    "                        action=noanswer|lost|nak|synforever|partial|badbcc|badseq|badcmd|\n"
    "                        error code=C|status bits=B,..|close|delay ms=N [syn=1]|garbage hex=..\n"
    "                        [exec=0|1])\n"
    "  --fault RULE          one fault rule (repeatable)\n"
    "  --journal FILE        append every journal line to FILE as it happens\n"
    "\n"
    "Timing:\n"
    "  --syn-ms N            SYN cadence while a command is processed (default 60)\n"
    "  --read-ms N           processing time of commands that print nothing (default 5)\n"
    "  --print-ms N          processing time of commands that print (default 150)\n"
    "  --report-ms N         processing time of X and Z reports (default 1500)\n"
    "  --duration CMD=MS     processing time of one command code (repeatable)\n"
    "  --stale-frame-ms N    drop an unfinished request after N ms of silence (default 1000)\n"
    "  --baud N              move bytes both ways at N bits per second, ten bits a byte\n"
    "                        (86.8 us a byte at 115200; default 0: at once)\n"
    "\n"
    "Duplicate guard (a repeated frame is not run again; the previous answer is resent):\n"
    "  --dup-guard G         seq (same SEQ as the previous frame, default), seq-cmd (same SEQ\n"
    "                        and CMD) or off\n"
    "  --guard-scope S       register (remembered across connections and reopens: the register\n"
    "                        is one device, default) or connection (each connection starts afresh)\n"
    "\n"
    "  --help                this text\n";

// Reads the whole file into out in binary mode, so line ends arrive unconverted. If the file can't
// be opened, out keeps its old value; an empty file gives an empty string and counts as success.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return true;
}

// Accepts plain decimal digits only, so a sign, a space or a hex prefix fails. Both bounds are
// inclusive, and out changes only on success.
bool toInt(const std::string& s, int lo, int hi, int& out) {
    // Nine digits make at most 999999999, which fits a 32-bit int, so atoi below can't overflow.
    // Leading zeros count towards the nine.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    const int v = std::atoi(s.c_str());
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// Returns the exit status so that main can write "return usageError(...)". Status 2 means bad
// options or input files; a server that fails to start gives 1 instead.
int usageError(const std::string& message) {
    std::fprintf(stderr, "zelvane-sim: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zlv::sim;
    ServerOptions server;
    RegisterOptions options;
    std::string stateFile, faultFile, journalFile;
    // Kept in command-line order and applied only after the state file, wherever --state stands
    // among the options.
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::string> faultRules;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and moves the loop's own i past it, so it
        // isn't read again as an option. It takes that argument whatever it looks like: in
        // "--tcp-port --pty" the value is "--pty", which toInt then rejects. It returns false only
        // when no argument is left.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        int n = 0;
        // Acts as soon as it is reached, so a wrong option before it is reported first and one
        // after it is never looked at.
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--tcp-port") {
            if (!value(v) || !toInt(v, 0, 65535, n)) return usageError("--tcp-port needs a port");
            // Sets the number only. It doesn't switch TCP back on, so --no-tcp wins in either
            // order.
            server.tcpPort = static_cast<std::uint16_t>(n);
        } else if (a == "--no-tcp") {
            server.tcp = false;
        } else if (a == "--pty") {
            server.pty = true;
        } else if (a == "--control-port") {
            if (!value(v) || !toInt(v, 0, 65535, n)) return usageError("--control-port needs a port");
            // Unlike --tcp-port, giving the port is also what turns this interface on.
            server.control = true;
            server.controlPort = static_cast<std::uint16_t>(n);
        } else if (a == "--stdin-control") {
            server.stdinControl = true;
        } else if (a == "--state") {
            if (!value(stateFile)) return usageError("--state needs a file");
        } else if (a == "--set") {
            if (!value(v) || v.find('=') == std::string::npos) return usageError("--set needs KEY=VALUE");
            // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c", and "a=" gives an
            // empty value.
            sets.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
        } else if (a == "--model" || a == "--serial" || a == "--fiscal-number" || a == "--firmware" ||
                   a == "--identity-form" || a == "--operator-password") {
            if (!value(v)) return usageError(a + " needs a value");
            // Dropping the two dashes makes the option's name the state key, for example
            // "--fiscal-number" sets "fiscal-number". Renaming such an option therefore changes
            // the key passed to setState. These entries share one list with --set, so they are
            // applied in the order given.
            sets.emplace_back(a.substr(2), v);
        } else if (a == "--not-fiscalised") {
            sets.emplace_back("fiscalised", "0");
        } else if (a == "--faults") {
            if (!value(faultFile)) return usageError("--faults needs a file");
        } else if (a == "--fault") {
            if (!value(v)) return usageError("--fault needs a rule");
            // Kept as text and parsed after the fault file is loaded, so a malformed rule is
            // reported only then.
            faultRules.push_back(v);
        } else if (a == "--journal") {
            if (!value(journalFile)) return usageError("--journal needs a file");
        } else if (a == "--syn-ms" || a == "--read-ms" || a == "--print-ms" || a == "--report-ms" ||
                   a == "--stale-frame-ms") {
            // The SYN interval must be at least 1 ms; the other times may be 0. The upper limit,
            // 86400000 ms, is 24 hours.
            if (!value(v) || !toInt(v, a == "--syn-ms" ? 1 : 0, 86400000, n)) {
                return usageError(a + " needs a number of milliseconds");
            }
            if (a == "--syn-ms") options.synIntervalMs = n;
            if (a == "--read-ms") options.readMs = n;
            if (a == "--print-ms") options.printMs = n;
            if (a == "--report-ms") options.reportMs = n;
            if (a == "--stale-frame-ms") options.staleFrameMs = n;
        } else if (a == "--duration") {
            int cmd = 0, ms = 0;
            // The '=' check comes first because both substr calls rely on its position. "90=250"
            // gives command 90 a time of 250 ms.
            if (!value(v) || v.find('=') == std::string::npos || !toInt(v.substr(0, v.find('=')), 0, 65535, cmd) ||
                !toInt(v.substr(v.find('=') + 1), 0, 86400000, ms)) {
                return usageError("--duration needs CMD=MS");
            }
            // Giving the same command code again replaces its earlier time.
            options.durationMs[cmd] = ms;
        } else if (a == "--baud") {
            if (!value(v) || !toInt(v, 0, 4000000, n)) return usageError("--baud needs a rate in bits per second");
            server.baud = n;
        } else if (a == "--dup-guard") {
            if (!value(v)) return usageError("--dup-guard needs seq, seq-cmd or off");
            if (v == "seq") options.guard = DuplicateGuard::Seq;
            else if (v == "seq-cmd")
                options.guard = DuplicateGuard::SeqCmd;
            else if (v == "off")
                options.guard = DuplicateGuard::Off;
            else
                return usageError("--dup-guard needs seq, seq-cmd or off");
        } else if (a == "--guard-scope") {
            if (!value(v)) return usageError("--guard-scope needs connection or register");
            if (v == "connection") options.guardScope = GuardScope::Connection;
            else if (v == "register")
                options.guardScope = GuardScope::Register;
            else
                return usageError("--guard-scope needs connection or register");
        } else {
            // Also catches bare words and joined forms such as "--tcp-port=3999", since values are
            // read only from the following argument.
            return usageError("unknown option: " + a);
        }
    }
    // Checked after the loop so that --no-tcp and --pty may come in either order. The control
    // interfaces don't count, as they don't serve the register protocol.
    if (!server.tcp && !server.pty) return usageError("nothing to serve: --no-tcp without --pty");

    SystemTime time;
    // The clock, the register and the server are declared in the order they are handed on, so they
    // are destroyed in reverse, the server first.
    Register reg(time, RegisterState{}, options);
    std::string error;
    if (!stateFile.empty()) {
        std::string text;
        if (!readFile(stateFile, text)) return usageError("cannot read state file: " + stateFile);
        // Loaded before the single settings below, so those can override values from the file.
        if (!reg.loadState(text, &error)) return usageError(error);
    }
    for (const auto& [key, val] : sets) {
        if (!reg.setState(key, val, &error)) return usageError(error);
    }
    // The file's rules are loaded before those from --fault are added.
    if (!faultFile.empty() && !reg.faults().loadFile(faultFile, &error)) return usageError(error);
    for (const auto& rule : faultRules) {
        auto r = parseFaultRule(rule, &error);
        // If the parser gives no reason, the rule itself is shown so the user can tell which one
        // failed.
        if (!r) return usageError("bad --fault: " + (error.empty() ? rule : error));
        reg.faults().add(*r);
    }
    if (!journalFile.empty() && !reg.journal().openFile(journalFile, &error)) return usageError(error);

    Server srv(reg, server);
    if (!srv.start(&error)) {
        std::fprintf(stderr, "zelvane-sim: %s\n", error.c_str());
        return 1;
    }
    // Asks the server for the port instead of printing the option, because port 0 means any free
    // port and the real number is known only after start(). The same holds for the control port
    // below.
    if (server.tcp) std::printf("tcp 127.0.0.1:%u\n", static_cast<unsigned>(srv.tcpPort()));
    if (server.pty) std::printf("pty %s\n", srv.ptyPath().c_str());
    if (server.control) std::printf("control 127.0.0.1:%u\n", static_cast<unsigned>(srv.controlPort()));
    std::printf("ready\n");
    // Standard output is usually block-buffered when it goes to a pipe. Without the flush, a
    // script waiting for "ready" could wait as long as run() lasts.
    std::fflush(stdout);
    srv.run();
    return 0;
}
