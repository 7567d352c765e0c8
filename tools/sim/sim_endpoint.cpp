/*
 * Drives one session of a register under a clock the caller moves by hand. Written bytes go
 * straight to the register, and reading polls it for what is due at the current time. Once a poll
 * reports a close, writes are dropped and reads are empty until reconnect opens a new session.
 */
#include "tools/sim/sim_endpoint.h"

#include <algorithm>

namespace zlv::sim {

Endpoint::Endpoint(Register& reg, const std::string& peer) : reg_(reg), peer_(peer) {
    session_ = reg_.openSession(peer_);
}

Endpoint::~Endpoint() { reg_.closeSession(session_); }

void Endpoint::write(const Bytes& bytes) {
    if (!closed_) reg_.receive(session_, bytes);
}

Bytes Endpoint::read() {
    if (closed_) return {};
    RegisterOutput out = reg_.poll(session_);
    if (out.close) closed_ = true;
    return out.bytes;
}

Bytes Endpoint::advance(ManualTime& time, int ms, int stepMs) {
    Bytes all = read();
    for (int t = 0; t < ms && !closed_; t += stepMs) {
        // The last step is cut short so the clock moves by exactly ms: 12 in steps of 5 gives 5, 5
        // and 2.
        time.advanceMs(std::min(stepMs, ms - t));
        all += read();
    }
    return all;
}

Bytes Endpoint::transact(ManualTime& time, const Bytes& request, int limitMs, int stepMs) {
    write(request);
    Bytes all = read();
    for (int t = 0; t < limitMs && !closed_ && !answerComplete(all); t += stepMs) {
        time.advanceMs(stepMs);
        all += read();
    }
    return all;
}

void Endpoint::reconnect() {
    reg_.closeSession(session_);
    session_ = reg_.openSession(peer_);
    closed_ = false;
}

bool answerComplete(const Bytes& b) {
    const std::size_t pre = b.find('\x01');
    const std::size_t nak = b.find('\x15');
    if (nak != Bytes::npos && (pre == Bytes::npos || nak < pre)) return true;
    // The length counts from the 0x01, so bytes sent before the frame do not make a short one look
    // complete. A 0x15 after the 0x01 is part of the frame, not a NAK.
    return pre != Bytes::npos && b.size() - pre >= 25 && b.back() == '\x03';
}

}  // namespace zlv::sim
