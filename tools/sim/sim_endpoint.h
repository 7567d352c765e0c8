#pragma once
// The register in the same process: a test writes request bytes, steps a
// ManualTime and reads what the register sent, exactly as a serial line or a
// socket would carry it, without threads or sleeping.

#include <string>

#include "tools/sim/sim_register.h"

namespace zlv::sim {

class Endpoint {
public:
    explicit Endpoint(Register& reg, const std::string& peer = "in-process");
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    void write(const Bytes& bytes);
    // Whatever is due now.
    Bytes read();
    // Moves the clock on by ms in steps, collecting everything sent meanwhile.
    Bytes advance(ManualTime& time, int ms, int stepMs = 5);
    // Writes a request and steps time until a whole answer frame or a NAK came,
    // the register closed the line, or limitMs passed. Returns all bytes read.
    Bytes transact(ManualTime& time, const Bytes& request, int limitMs = 10000, int stepMs = 5);
    // The register dropped the connection (a scripted close).
    bool closedByRegister() const { return closed_; }
    // Hangs up and dials again: a new connection to the same register.
    void reconnect();

private:
    Register& reg_;
    std::string peer_;
    int session_ = 0;
    bool closed_ = false;
};

// Whether bytes read so far hold a finished answer: a NAK before any frame,
// or 0x01 ... 0x03 of at least the shortest answer's length.
bool answerComplete(const Bytes& bytes);

}  // namespace zlv::sim
