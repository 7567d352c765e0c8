/*
 * Turns a text script into rules that say which request frames a simulated register should
 * mishandle, and how. Each line of key=value words becomes one rule, and a script is added only if
 * all its lines parse. For each frame the caller asks for a match by command and frame number; the
 * rules keep their own counters, so a fault can start late and wear out. One mutex guards the rule
 * list, so loading, matching and listing may happen on different threads.
 */
#include "tools/sim/sim_faults.h"

#include <fstream>
#include <sstream>

namespace zlv::sim {

namespace {

// Accepts an optional sign and 1 to 12 digits, nothing else. The limit keeps v far from
// overflowing 64 bits, so the callers' range checks see the true value. out is written only on
// success.
bool parseInt(const std::string& s, std::int64_t& out) {
    if (s.empty()) return false;
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i >= s.size() || s.size() - i > 12) return false;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = neg ? -v : v;
    return true;
}

// Names must match exactly, in lower case; an unknown one gives nullopt, which the parser reports.
std::optional<FaultAction> actionByName(const std::string& n) {
    static const std::pair<const char*, FaultAction> table[] = {
        {"noanswer", FaultAction::NoAnswer},     {"lost", FaultAction::Lost},       {"nak", FaultAction::Nak},
        {"synforever", FaultAction::SynForever}, {"partial", FaultAction::Partial}, {"badbcc", FaultAction::BadBcc},
        {"badseq", FaultAction::BadSeq},         {"badcmd", FaultAction::BadCmd},   {"error", FaultAction::Error},
        {"status", FaultAction::Status},         {"close", FaultAction::Close},     {"delay", FaultAction::Delay},
        {"garbage", FaultAction::Garbage},       {"reply", FaultAction::Reply},     {"refuse", FaultAction::Refuse},
    };
    for (const auto& [name, a] : table) {
        if (n == name) return a;
    }
    return std::nullopt;
}

// Separators are dropped before the digits are paired, so "010a", "01,0a" and "01:0A" all give the
// bytes 1 and 10. An odd number of digits, or none, is refused, and out changes only on success.
bool parseHexBytes(const std::string& text, std::string& out) {
    std::string r;
    std::string digits;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == ':') continue;
        digits.push_back(c);
    }
    if (digits.empty() || digits.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = digits[i + k];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return false;
            // The high digit comes first: "2f" gives 2, then 2 * 16 + 15 = 47.
            v = v * 16 + d;
        }
        r.push_back(static_cast<char>(v));
    }
    out = r;
    return true;
}

}  // namespace

// An exec= in the rule overrides the default for its action. Actions not listed, such as Lost,
// Partial or BadBcc, default to true.
bool FaultRule::executes() const {
    if (exec) return *exec;
    switch (action) {
        case FaultAction::NoAnswer:
        case FaultAction::Nak:
        case FaultAction::SynForever:
        case FaultAction::Error:
        case FaultAction::Reply:
        case FaultAction::Refuse:
        case FaultAction::Close: return false;
        default: return true;
    }
}

// Adds one named condition to a pair of masks over eight status bytes: bits to force on and bits
// to force off. The masks are only ORed into, so several names combine; an unknown name returns
// false and changes nothing.
bool statusBitsByName(const std::string& name, std::uint8_t set[8], std::uint8_t clear[8]) {
    // Byte 0 bit 5 is the general-error bit that every "#" error bit raises.
    if (name == "paper-end") {
        set[2] |= 0x01;
        set[0] |= 0x20;
    } else if (name == "near-paper-end") {
        set[2] |= 0x02;
    } else if (name == "cover-open") {
        // 0x60 is bit 6 for this condition together with the general-error bit 5; 0x21 and 0x22
        // below combine bit 5 with bit 0 and bit 1 in the same way.
        set[0] |= 0x60;
    } else if (name == "not-fiscalised") {
        // This state is shown by a bit being off, so it goes into the clear mask.
        clear[5] |= 0x08;
    } else if (name == "clock-not-set") {
        set[0] |= 0x04;
    } else if (name == "syntax") {
        set[0] |= 0x21;
    } else if (name == "invalid-command") {
        set[0] |= 0x22;
    } else if (name == "not-permitted") {
        set[1] |= 0x02;
        set[0] |= 0x20;
    } else if (name == "receipt-closed") {
        clear[2] |= 0x28;  // fiscal (bit 3) and non-fiscal (bit 5) receipt open
    } else {
        return false;
    }
    return true;
}

// Has three outcomes: a rule, nullopt with a message for a bad line, or nullopt with the error
// emptied for a blank or comment line. loadText tells the last two apart by whether the error text
// is empty. Keys may come in any order, and a repeated single-value key keeps its last value.
std::optional<FaultRule> parseFaultRule(const std::string& line, std::string* error) {
    std::istringstream in(line);
    std::string word;
    FaultRule r;
    bool hasAction = false;
    r.source = line;
    auto fail = [&](const std::string& m) -> std::optional<FaultRule> {
        if (error) *error = m;
        return std::nullopt;
    };
    while (in >> word) {
        // A # starts a comment only at the beginning of a word; inside a word it belongs to the
        // value.
        if (word[0] == '#') break;
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos) return fail("expected key=value, got: " + word);
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        std::int64_t n = 0;
        if (key == "cmd") {
            if (!parseInt(value, n) || n < 0 || n > 65535) return fail("bad cmd: " + value);
            r.cmd = static_cast<int>(n);
        } else if (key == "frame") {
            if (!parseInt(value, n) || n < 1) return fail("bad frame: " + value);
            r.frame = n;
        } else if (key == "nth") {
            if (!parseInt(value, n) || n < 1 || n > 1000000) return fail("bad nth: " + value);
            r.nth = static_cast<int>(n);
        } else if (key == "count") {
            if (value == "*") {
                // A negative count means no limit; match and text test for that before comparing
                // it with used.
                r.count = -1;
            } else if (!parseInt(value, n) || n < 1 || n > 1000000) {
                return fail("bad count: " + value);
            } else {
                r.count = static_cast<int>(n);
            }
        } else if (key == "action") {
            auto a = actionByName(value);
            if (!a) return fail("unknown action: " + value);
            r.action = *a;
            hasAction = true;
        } else if (key == "exec") {
            if (value != "0" && value != "1") return fail("bad exec: " + value);
            r.exec = value == "1";
        } else if (key == "code") {
            if (!parseInt(value, n) || n < -2147483647 || n > 2147483647) {
                return fail("bad code: " + value);
            }
            r.code = static_cast<int>(n);
        } else if (key == "bits") {
            std::stringstream names(value);
            std::string name;
            // Bits add up over the comma-separated names and over repeated bits= words.
            while (std::getline(names, name, ',')) {
                if (!statusBitsByName(name, r.statusMask, r.statusClear)) {
                    return fail("unknown status bit: " + name);
                }
            }
        } else if (key == "ms") {
            // The upper limit of 86400000 ms is 24 hours.
            if (!parseInt(value, n) || n < 0 || n > 86400000) return fail("bad ms: " + value);
            r.ms = static_cast<int>(n);
        } else if (key == "syn") {
            if (value != "0" && value != "1") return fail("bad syn: " + value);
            r.syn = value == "1";
        } else if (key == "bytes") {
            if (!parseInt(value, n) || n < 0 || n > 4096) return fail("bad bytes: " + value);
            r.bytes = static_cast<int>(n);
        } else if (key == "data") {
            r.reply.clear();
            // An empty data= is allowed and means an empty reply, whereas hex= needs at least one
            // byte.
            if (!value.empty() && !parseHexBytes(value, r.reply)) return fail("bad data: " + value);
        } else if (key == "hex") {
            if (!parseHexBytes(value, r.garbage)) return fail("bad hex: " + value);
        } else {
            return fail("unknown key: " + key);
        }
    }
    if (!hasAction) {
        if (r.cmd || r.frame) return fail("a fault needs action=...");
        if (error) error->clear();
        return std::nullopt;  // blank or comment
    }
    // A rule without a selector would match every frame, so at least one of the two is required.
    // With both, a frame has to satisfy both.
    if (!r.cmd && !r.frame) return fail("a fault needs cmd=... or frame=...");
    if (r.action == FaultAction::Error && r.code == 0) return fail("action=error needs code=...");
    if (r.action == FaultAction::Refuse) {
        bool anyBits = false;
        for (int i = 0; i < 8; ++i) anyBits = anyBits || r.statusMask[i] != 0 || r.statusClear[i] != 0;
        // A refusal without bits= would show no reason in the status bytes, so it gets this one.
        if (!anyBits) statusBitsByName("not-permitted", r.statusMask, r.statusClear);
    }
    return r;
}

// Rules are collected aside and appended only after the last line has parsed, so a bad line leaves
// the script as it was. Rules loaded earlier stay; call clear first to replace them.
bool FaultScript::loadText(const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<FaultRule> parsed;
    while (std::getline(in, line)) {
        ++number;
        // getline leaves the CR of a CRLF line ending in place, and loadFile reads in binary mode,
        // so it is removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string e;
        auto r = parseFaultRule(line, &e);
        if (r) {
            parsed.push_back(*r);
        } else if (!e.empty()) {
            if (error) *error = "fault script line " + std::to_string(number) + ": " + e;
            return false;
        }
    }
    // Parsing needs no shared state, so the lock is held only while the rules are appended.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& r : parsed) rules_.push_back(std::move(r));
    return true;
}

bool FaultScript::loadFile(const std::string& path, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (error) *error = "cannot read fault script: " + path;
        return false;
    }
    std::ostringstream s;
    // An empty file yields empty text, which loads no rules and counts as success.
    s << f.rdbuf();
    return loadText(s.str(), error);
}

void FaultScript::add(FaultRule rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.push_back(std::move(rule));
}

void FaultScript::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.clear();
}

// The earliest eligible rule wins. With nth=2 and count=1, the first matching frame only raises
// seen to 1, the second raises it to 2 and is hit, and from the third on the rule is used up.
std::optional<FaultRule> FaultScript::match(int cmd, std::int64_t frameNumber) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<FaultRule> hit;
    for (auto& r : rules_) {
        if (r.count >= 0 && r.used >= r.count) continue;
        if (r.cmd && *r.cmd != cmd) continue;
        if (r.frame && *r.frame != frameNumber) continue;
        ++r.seen;
        // Once a rule has hit, later ones still count this frame as seen but do not spend a use on
        // it, so their nth does not depend on earlier rules.
        if (r.seen < r.nth || hit) continue;
        ++r.used;
        // A copy, so the caller can use it after the lock is released and the list may change.
        hit = r;
    }
    return hit;
}

std::string FaultScript::text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const auto& r : rules_) {
        const bool usedUp = r.count >= 0 && r.used >= r.count;
        // The count is appended as a # comment, so the listing can be loaded again as a script,
        // with the counters starting afresh.
        out += r.source + "  # used " + std::to_string(r.used) + (usedUp ? " (done)" : "") + "\n";
    }
    return out;
}

}  // namespace zlv::sim
