#pragma once
// A serial line's speed for the simulator's front ends: bytes written into
// one end come out of the other no faster than the baud rate allows (ten
// bits a byte: start, eight data bits, stop; 86.8 us a byte at 115200). A
// rate of 0 passes every byte through at once.

#include <cstdint>
#include <deque>
#include <string>

namespace zlv::sim {

class PacedLine {
public:
    explicit PacedLine(int baud = 0) : byteUs_(baud > 0 ? 1e7 / baud : 0.0) {}

    bool paced() const { return byteUs_ > 0; }
    double byteMicros() const { return byteUs_; }

    // Bytes handed to the line at nowUs; they start once the line is free.
    void push(const std::string& bytes, std::int64_t nowUs);
    // The bytes whose last bit has arrived by nowUs, in order; throughUs,
    // when given and bytes came, gets the moment the last of them was through.
    std::string take(std::int64_t nowUs, std::int64_t* throughUs = nullptr);
    bool empty() const { return chunks_.empty(); }
    // When the next byte is through; only while not empty.
    std::int64_t nextDueUs() const;
    void clear() { chunks_.clear(); }

private:
    struct Chunk {
        std::string bytes;
        double startUs = 0;  // when its first byte went onto the line
        std::size_t taken = 0;
    };
    double byteUs_;
    double lineFreeUs_ = 0;
    std::deque<Chunk> chunks_;
};

}  // namespace zlv::sim
