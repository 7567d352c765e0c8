#pragma once
// The tests' own view of the wire: a request builder and an answer reader
// written from the frame layout, not taken from the simulator or the system.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sim/sim_endpoint.h"

namespace simtest {

inline std::string nibbles(unsigned v) {
    std::string s;
    for (int shift = 12; shift >= 0; shift -= 4) s.push_back(static_cast<char>(0x30 + ((v >> shift) & 0xF)));
    return s;
}

// 01 LEN SEQ CMD DATA 05 BCC 03
inline std::string request(std::uint8_t seq, unsigned cmd, const std::string& data) {
    std::string body = nibbles(static_cast<unsigned>(data.size()) + 0x2A);
    body.push_back(static_cast<char>(seq));
    body += nibbles(cmd) + data + "\x05";
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    return "\x01" + body + nibbles(sum & 0xFFFF) + "\x03";
}

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

struct Reply {
    int syn = 0;  // SYN bytes before anything else
    bool nak = false;
    bool frame = false;  // a whole answer frame was found
    bool bccOk = false;
    std::string leading;  // bytes before the frame that are not SYN
    std::uint8_t seq = 0;
    unsigned cmd = 0;
    unsigned len = 0;
    std::string data;
    std::vector<int> status;

    std::vector<std::string> fields() const {
        std::vector<std::string> out;
        std::string cur;
        for (char c : data) {
            if (c == '\t') {
                out.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(c);
            }
        }
        if (!cur.empty()) out.push_back(cur);
        return out;
    }
    int code() const {
        const auto f = fields();
        return f.empty() ? 999999 : std::stoi(f[0]);
    }
    std::string field(std::size_t i) const {
        const auto f = fields();
        return i < f.size() ? f[i] : std::string("<none>");
    }
};

inline unsigned readNibbles(const std::string& s, std::size_t pos) {
    unsigned v = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) v = (v << 4) | ((static_cast<unsigned char>(s[i]) - 0x30) & 0xF);
    return v;
}

// 01 LEN SEQ CMD DATA 04 STATUS(8) 05 BCC 03, with SYN or NAK bytes first.
inline Reply parse(const std::string& in) {
    Reply r;
    std::size_t i = 0;
    while (i < in.size() && in[i] == '\x16') {
        ++r.syn;
        ++i;
    }
    if (i < in.size() && in[i] == '\x15') {
        r.nak = true;
        return r;
    }
    const std::size_t pre = in.find('\x01', i);
    if (pre == std::string::npos) {
        r.leading = in.substr(i);
        return r;
    }
    r.leading = in.substr(i, pre - i);
    const std::string f = in.substr(pre);
    const std::size_t sep = f.find('\x04', 10);
    if (f.size() < 25 || sep == std::string::npos || f.back() != '\x03' || sep + 15 > f.size()) return r;
    r.frame = true;
    r.len = readNibbles(f, 1);
    r.seq = static_cast<std::uint8_t>(f[5]);
    r.cmd = readNibbles(f, 6);
    r.data = f.substr(10, sep - 10);
    for (std::size_t k = sep + 1; k < sep + 9; ++k) r.status.push_back(static_cast<unsigned char>(f[k]));
    unsigned sum = 0;
    for (std::size_t k = 1; k <= sep + 9; ++k) sum += static_cast<unsigned char>(f[k]);
    r.bccOk = f[sep + 9] == '\x05' && readNibbles(f, sep + 10) == (sum & 0xFFFF);
    return r;
}

}  // namespace simtest
