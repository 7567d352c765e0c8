/*
 * Works out when bytes pushed onto a serial line reach the other end, from a start time per chunk
 * and a fixed time per byte. Chunks queue in order, and taking bytes advances a mark in the front
 * chunk until it is used up.
 */
#include "tools/sim/sim_line.h"

#include <algorithm>

namespace zlv::sim {

void PacedLine::push(const std::string& bytes, std::int64_t nowUs) {
    if (bytes.empty()) return;
    Chunk c;
    c.bytes = bytes;
    // A push while the line is busy waits: with the line free at 500, bytes pushed at 200 start at
    // 500.
    c.startUs = std::max(lineFreeUs_, static_cast<double>(nowUs));
    lineFreeUs_ = c.startUs + byteUs_ * static_cast<double>(bytes.size());
    chunks_.push_back(std::move(c));
}

std::string PacedLine::take(std::int64_t nowUs, std::int64_t* throughUs) {
    std::string out;
    while (!chunks_.empty()) {
        Chunk& c = chunks_.front();
        std::size_t through = c.bytes.size();
        if (byteUs_ > 0) {
            const double elapsed = static_cast<double>(nowUs) - c.startUs;
            through = elapsed <= 0 ? 0 : std::min(c.bytes.size(), static_cast<std::size_t>(elapsed / byteUs_));
        }
        if (through > c.taken) {
            out.append(c.bytes, c.taken, through - c.taken);
            c.taken = through;
            if (throughUs) {
                *throughUs =
                    byteUs_ > 0 ? static_cast<std::int64_t>(c.startUs + byteUs_ * static_cast<double>(through)) : nowUs;
            }
        }
        if (c.taken < c.bytes.size()) break;
        chunks_.pop_front();
    }
    return out;
}

// The final +1 makes up for the truncation, so a take at the returned time finds the byte.
std::int64_t PacedLine::nextDueUs() const {
    const Chunk& c = chunks_.front();
    return static_cast<std::int64_t>(c.startUs + byteUs_ * static_cast<double>(c.taken + 1)) + 1;
}

}  // namespace zlv::sim
