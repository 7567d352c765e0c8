#pragma once
// The register's side of the wrapped frame: reading request frames from a
// byte stream and writing answer frames. Written on its own, apart from the
// system's codec, so that one mistake cannot hide in both.
//
// Request: 01 LEN(4) SEQ CMD(4) DATA 05 BCC(4) 03, LEN = n + 0x2A.
// Answer:  01 LEN(4) SEQ CMD(4) DATA 04 STATUS(8) 05 BCC(4) 03, LEN = n + 0x33.
// LEN, CMD and BCC are 16-bit values as four bytes 0x30 + nibble, most
// significant first; BCC is the byte sum from LEN through 05.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zlv::sim {

using Bytes = std::string;  // raw bytes
using StatusBytes = std::array<std::uint8_t, 8>;

constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kSyn = 0x16;

// The answer frame for a request; bccDelta is added to the checksum (0 for a
// correct frame, anything else to send a wrong one).
Bytes encodeAnswerFrame(std::uint8_t seq, std::uint16_t cmd, const Bytes& data, const StatusBytes& status,
                        int bccDelta = 0);

// A request frame; the simulator's own tool and the tests' cross-checks use it.
Bytes encodeRequestFrame(std::uint8_t seq, std::uint16_t cmd, const Bytes& data);

struct RequestFrame {
    std::uint8_t seq = 0;
    std::uint16_t cmd = 0;
    Bytes data;
};

// What the reader found in the bytes the host sent.
struct ReaderEvent {
    enum class Kind { Frame, BadFrame, Garbage } kind = Kind::Frame;
    RequestFrame frame;  // Kind::Frame
    std::string reason;  // Kind::BadFrame: why it was refused
    Bytes bytes;         // the bytes concerned
};

// Cuts request frames out of a byte stream. Bytes before a 0x01 are garbage;
// a frame whose LEN, PST, BCC, EOT or CMD is wrong is a bad frame (the
// register answers NAK); an unfinished frame waits for more bytes until
// dropStale() is called.
class RequestReader {
public:
    std::vector<ReaderEvent> feed(const Bytes& bytes);
    bool pending() const { return !buffer_.empty(); }
    // Gives up an unfinished frame (the host went silent in the middle).
    Bytes dropStale();

private:
    Bytes buffer_;
};

}  // namespace zlv::sim
