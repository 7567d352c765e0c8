/*
 * Builds answer and request frames and cuts request frames back out of a byte stream that may be
 * split anywhere. Both encoders lay the fields down in wire order and compute the checksum last,
 * over the bytes already written. The reader keeps unconsumed bytes in one buffer between calls;
 * each pass of its loop either removes bytes and reports an event, or stops to wait for more.
 */
#include "tools/sim/sim_frame.h"

namespace zlv::sim {

namespace {

// Most significant nibble first: 0x002A goes out as 30 30 32 3A, so nibbles above 9 become ':' to
// '?' and not letters.
void putNibbles(Bytes& out, std::uint16_t v) {
    for (int shift = 12; shift >= 0; shift -= 4) {
        out.push_back(static_cast<char>(0x30 + ((v >> shift) & 0x0F)));
    }
}

// Leaves v untouched when fewer than four bytes remain or one lies outside 0x30..0x3F.
bool readNibbles(const Bytes& in, std::size_t pos, std::uint16_t& v) {
    if (pos + 4 > in.size()) return false;
    std::uint16_t r = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        const auto b = static_cast<std::uint8_t>(in[i]);
        if (b < 0x30 || b > 0x3F) return false;
        r = static_cast<std::uint16_t>((r << 4) | (b - 0x30));
    }
    v = r;
    return true;
}

ReaderEvent makeEvent(ReaderEvent::Kind kind, std::string reason, Bytes bytes) {
    ReaderEvent e;
    e.kind = kind;
    e.reason = std::move(reason);
    e.bytes = std::move(bytes);
    return e;
}

// Sums the half-open range [from, to); the cast keeps bytes above 0x7F from counting as negative
// where char is signed.
std::uint16_t byteSum(const Bytes& in, std::size_t from, std::size_t to) {
    unsigned sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<std::uint8_t>(in[i]);
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

// Largest request: 496 data bytes + 16.
constexpr std::size_t kMaxRequest = 512;

}  // namespace

Bytes encodeAnswerFrame(std::uint8_t seq, std::uint16_t cmd, const Bytes& data, const StatusBytes& status,
                        int bccDelta) {
    Bytes f;
    f.push_back(0x01);
    // LEN counts the bytes from LEN through 05 plus 0x20: 4+1+4+1+8+1 = 19 = 0x13 without data,
    // hence 0x33.
    putNibbles(f, static_cast<std::uint16_t>(data.size() + 0x33));
    f.push_back(static_cast<char>(seq));
    putNibbles(f, cmd);
    f += data;
    f.push_back(0x04);
    for (std::uint8_t b : status) f.push_back(static_cast<char>(b));
    f.push_back(0x05);
    // The size is read before the BCC is appended, so the sum ends with the 05; index 1 leaves out
    // the preamble.
    putNibbles(f, static_cast<std::uint16_t>(byteSum(f, 1, f.size()) + bccDelta));
    f.push_back(0x03);
    return f;
}

Bytes encodeRequestFrame(std::uint8_t seq, std::uint16_t cmd, const Bytes& data) {
    Bytes f;
    f.push_back(0x01);
    putNibbles(f, static_cast<std::uint16_t>(data.size() + 0x2A));
    f.push_back(static_cast<char>(seq));
    putNibbles(f, cmd);
    f += data;
    f.push_back(0x05);
    putNibbles(f, byteSum(f, 1, f.size()));
    f.push_back(0x03);
    return f;
}

std::vector<ReaderEvent> RequestReader::feed(const Bytes& bytes) {
    std::vector<ReaderEvent> events;
    buffer_ += bytes;
    for (;;) {
        if (buffer_.empty()) break;
        // Anything before the preamble is line noise.
        const std::size_t pre = buffer_.find('\x01');
        if (pre == Bytes::npos || pre > 0) {
            const std::size_t n = pre == Bytes::npos ? buffer_.size() : pre;
            events.push_back(makeEvent(ReaderEvent::Kind::Garbage, {}, buffer_.substr(0, n)));
            buffer_.erase(0, n);
            continue;
        }
        if (buffer_.size() < 5) break;
        std::uint16_t len = 0;
        // 16 is the fixed part: preamble, ten bytes from LEN through 05, four of BCC and the 03.
        // The lower bound is tested first because a smaller LEN would wrap in the unsigned sum.
        if (!readNibbles(buffer_, 1, len) || len < 0x2A || len - 0x2A + 16u > kMaxRequest) {
            // Without a usable LEN the frame's end is unknown: refuse what we have.
            events.push_back(makeEvent(ReaderEvent::Kind::BadFrame, "invalid LEN", buffer_));
            buffer_.clear();
            break;
        }
        const std::size_t total = len - 0x2A + 16u;
        if (buffer_.size() < total) break;
        Bytes f = buffer_.substr(0, total);
        buffer_.erase(0, total);
        const std::size_t n = total - 16;
        std::uint16_t cmd = 0, bcc = 0;
        std::string reason;
        // The first failing check names the reason. The frame's bytes are already out of the
        // buffer, so reading resumes right behind it.
        if (!readNibbles(f, 6, cmd)) {
            reason = "invalid CMD";
        } else if (static_cast<std::uint8_t>(f[10 + n]) != 0x05) {
            reason = "missing PST";
        } else if (static_cast<std::uint8_t>(f[total - 1]) != 0x03) {
            reason = "missing EOT";
        } else if (!readNibbles(f, 11 + n, bcc)) {
            reason = "invalid BCC";
        } else if (bcc != byteSum(f, 1, 11 + n)) {
            reason = "BCC mismatch";
        } else if (static_cast<std::uint8_t>(f[5]) < 0x20) {
            reason = "invalid SEQ";
        }
        if (!reason.empty()) {
            events.push_back(makeEvent(ReaderEvent::Kind::BadFrame, reason, f));
            continue;
        }
        ReaderEvent e;
        e.kind = ReaderEvent::Kind::Frame;
        e.frame.seq = static_cast<std::uint8_t>(f[5]);
        e.frame.cmd = cmd;
        e.frame.data = f.substr(10, n);
        e.bytes = f;
        events.push_back(std::move(e));
    }
    return events;
}

Bytes RequestReader::dropStale() {
    Bytes b;
    b.swap(buffer_);
    return b;
}

}  // namespace zlv::sim
