/*
 * Builds wrapped DATECS V1 request frames, decides when a received answer is complete, and parses
 * and describes it. Text is converted to device bytes and framed; a reader tests the growing
 * answer for completeness, then parses it and compares its command and sequence with the request.
 * Builder and parser share one layout and one checksum range, so a change to either must be made
 * in both. The completion tests have to agree with what the parser accepts as a wrapped frame,
 * even when its checksum is wrong. Apart from the scanner's progress, no state is kept between
 * calls.
 */
#include "device/datecs/v1_frame.h"

#include <cstring>

#include "core/config/app_config.h"
#include "core/util/text.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/report_text.h"

namespace zlv::device::datecs {

namespace {

using Bytes = std::vector<std::uint8_t>;

// From the front, 0x01 is at offset 0, LEN at 1..4, SEQ at 5, CMD at 6..9 and DATA from 10. From
// the end, 0x03 is the last byte, BCC the four before it, and 0x05 the sixth from last. Answers
// may put 0x04 and status bytes between DATA and 0x05.
constexpr std::uint8_t kPre = 0x01;
constexpr std::uint8_t kSep = 0x04;
constexpr std::uint8_t kPst = 0x05;
constexpr std::uint8_t kEot = 0x03;
// One less than the shortest whole frame: 1 + 4 + 1 + 4 + 1 + 4 + 1 = 16 bytes. The code below
// adds 1, or tests for 16, where a whole frame is needed.
constexpr std::size_t kMinCandidate = 15;

// Each byte carries four bits as 0x30 plus the value, so ten is 0x3A and not the letter A.
bool isNibbleByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }

// Reads four bytes without a bound; callers check the length first.
bool allNibbleBytes(const std::uint8_t* p) {
    return isNibbleByte(p[0]) && isNibbleByte(p[1]) && isNibbleByte(p[2]) && isNibbleByte(p[3]);
}

// Valid only for bytes that passed allNibbleBytes. For example, 30 30 32 3A gives 0x002A, which is
// 42.
std::uint16_t decodeNibbles(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(((p[0] - 0x30) << 12) | ((p[1] - 0x30) << 8) | ((p[2] - 0x30) << 4) |
                                      (p[3] - 0x30));
}

// The inverse of decodeNibbles, highest four bits first: 47 is 0x002F and becomes 30 30 32 3F.
void appendNibbles(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(0x30 + ((value >> 12) & 0x0F)));
    out.push_back(static_cast<std::uint8_t>(0x30 + ((value >> 8) & 0x0F)));
    out.push_back(static_cast<std::uint8_t>(0x30 + ((value >> 4) & 0x0F)));
    out.push_back(static_cast<std::uint8_t>(0x30 + (value & 0x0F)));
}

// Folds the Romanian letters Windows-1251 has no place for.
char16_t foldRomanian(char16_t c) {
    // S and T have two encodings in Unicode, with cedilla and with comma below; both are folded to
    // the same plain letter.
    switch (c) {
        case 0x00C2:
        case 0x0102: return u'A';
        case 0x00E2:
        case 0x0103: return u'a';
        case 0x00CE: return u'I';
        case 0x00EE: return u'i';
        case 0x015E:
        case 0x0218: return u'S';
        case 0x015F:
        case 0x0219: return u's';
        case 0x0162:
        case 0x021A: return u'T';
        case 0x0163:
        case 0x021B: return u't';
        default: return c;
    }
}

// With redactBytes set, the raw frame is masked along with DATA because it contains the same
// bytes.
std::string describeFrame(const DatecsV1Frame& frame, bool redactBytes) {
    std::string out = "PRE=0x" + hexNumberText(frame.preamble, false);
    out += ", LEN=" + std::to_string(frame.lengthValue);
    out += ", SEQ=0x" + hexNumberText(frame.sequence, false);
    out += ", CMD=" + std::to_string(frame.commandCode);
    out += ", DATA=" + requestBytesText(redactBytes, frame.data);
    out += ", STAT=" + hexBytesText(frame.statusBytes);
    out += ", raw=" + requestBytesText(redactBytes, frame.rawFrame);
    return out;
}

// Structural checks of a candidate frame (from its 0x01 to its last byte)
// that decide isWrappedFrame, without decoding it.
bool candidateTailIsFrameEnd(const std::uint8_t* frame, std::size_t length) {
    // The length test must stay first, since it keeps the offsets counted from the end inside the
    // frame. In a 16-byte frame they are 10 for 0x05, 11..14 for BCC and 15 for 0x03. The BCC
    // value is not compared here; a damaged frame still counts as ended.
    return length >= kMinCandidate + 1 && frame[length - 1] == kEot && frame[length - 6] == kPst &&
           allNibbleBytes(frame + length - 5);
}

// Needs ten readable bytes. Only the encoding of LEN and CMD is tested, not their values.
bool candidateHeaderIsValid(const std::uint8_t* frame) {
    return allNibbleBytes(frame + 1) && allNibbleBytes(frame + 6);
}

}  // namespace

// If either conversion yields nothing, the input bytes are sent as they are, which lets text that
// is not UTF-8 pass through unchanged.
std::vector<std::uint8_t> datecsTextToDeviceBytes(std::string_view text) {
    if (text.empty()) return {};
    const Bytes own(text.begin(), text.end());
    std::u16string wide = core::decodeUtf8(text);
    if (wide.empty()) return own;
    for (char16_t& c : wide) c = foldRomanian(c);
    const std::string converted = core::utf16ToCp1251(wide);
    if (converted.empty()) return own;
    return Bytes(converted.begin(), converted.end());
}

std::uint16_t datecsV1Checksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

// The size limit applies to the converted bytes: a Cyrillic letter takes two bytes in UTF-8 but
// one in Windows-1251.
DatecsV1FrameBuildResult buildDatecsV1Request(std::int32_t commandCode, std::string_view text, std::int32_t sequence) {
    return buildDatecsV1RequestFromBytes(commandCode, datecsTextToDeviceBytes(text), sequence);
}

// On failure only message is set and the frame stays as constructed. A request has no status part,
// so statusBytes is empty on success too.
DatecsV1FrameBuildResult buildDatecsV1RequestFromBytes(std::int32_t commandCode, std::span<const std::uint8_t> bytes,
                                                       std::int32_t sequence) {
    DatecsV1FrameBuildResult result;
    Bytes data(bytes.begin(), bytes.end());
    // The cast lets one comparison catch both ends: -1 becomes 4294967295 and is refused.
    if (static_cast<std::uint32_t>(commandCode) > 0xFFFF) {
        result.message = "commandCode must be in range 0..65535";
        return result;
    }
    if (data.size() > kDatecsV1MaxDataBytes) {
        result.message = "DATA exceeds maximum 496 bytes for DATECS V1 request";
        return result;
    }
    // Sequences 0..223 map to 0x20..0xFF and then repeat: 224 gives 0x20 again and 225 gives 0x21.
    // SEQ therefore cannot equal a frame marker such as 0x01 or 0x05. Any negative sequence gives
    // 0x20.
    const std::uint8_t seq = sequence < 0 ? 0x20 : static_cast<std::uint8_t>(0x20 + sequence % 224);
    // Five DATA bytes give 47; the largest DATA, 496 bytes, gives 538, well within 16 bits.
    const auto lengthValue = static_cast<std::uint16_t>(data.size() + 0x2A);

    Bytes raw;
    raw.reserve(data.size() + 16);
    raw.push_back(kPre);
    appendNibbles(raw, lengthValue);
    raw.push_back(seq);
    appendNibbles(raw, static_cast<std::uint16_t>(commandCode));
    raw.insert(raw.end(), data.begin(), data.end());
    raw.push_back(kPst);
    // Must run after 0x05 is appended and before the BCC, because the sum covers LEN through 0x05
    // without the preamble. For command 48, sequence 0 and no DATA, it is 204 + 32 + 195 + 5 =
    // 436, or 0x01B4, sent as 30 31 3B 34.
    const std::uint16_t bcc = datecsV1Checksum(std::span<const std::uint8_t>(raw).subspan(1));
    appendNibbles(raw, bcc);
    raw.push_back(kEot);

    result.ok = true;
    result.message = "DATECS V1 wrapped request frame built";
    result.frame.preamble = kPre;
    result.frame.lengthValue = lengthValue;
    result.frame.sequence = seq;
    result.frame.commandCode = static_cast<std::uint32_t>(commandCode);
    result.frame.data = std::move(data);
    result.frame.rawFrame = std::move(raw);
    return result;
}

// The span must end with the frame's last byte, since the tail is located from the end. ok and
// isWrappedFrame are separate: a frame with a wrong BCC is returned with all its fields but ok
// false, so callers have to test ok before using the data.
DatecsV1ResponseParse parseDatecsV1Response(std::span<const std::uint8_t> bytes) {
    DatecsV1ResponseParse r;
    const std::size_t n = bytes.size();
    if (n == 0) {
        r.message = "response is empty";
        return r;
    }
    // Any single byte is accepted, even one that is neither NAK nor SYN; it is then named
    // UNKNOWN_CONTROL.
    if (n == 1) {
        r.ok = true;
        r.isSingleByteControl = true;
        r.controlByte = bytes[0];
        r.controlName = datecsControlByteName(bytes[0]);
        r.message = "single-byte control response: " + r.controlName;
        return r;
    }

    std::size_t run = 0;
    while (run < n && (bytes[run] == kDatecsNak || bytes[run] == kDatecsSyn)) ++run;
    if (run == n) {
        r.ok = true;
        r.isControlSequence = true;
        r.leadingControlBytes.assign(bytes.begin(), bytes.end());
        // The last byte speaks for the sequence: SYN SYN NAK is reported as NAK.
        r.controlByte = bytes[n - 1];
        r.controlName = datecsControlByteName(r.controlByte);
        r.message = "control sequence: " + hexBytesText(r.leadingControlBytes);
        r.warnings.emplace_back("Multiple control bytes received without wrapped frame.");
        return r;
    }

    // Other bytes between the control run and the first 0x01 are skipped and later listed with the
    // leading bytes. If no 0x01 follows, only the control run is listed.
    std::size_t start = run;
    while (start < n && bytes[start] != kPre) ++start;
    if (start == n) {
        r.message = "no wrapped frame found after control bytes";
        r.leadingControlBytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(run));
        return r;
    }

    Bytes leading(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    const std::uint8_t* f = bytes.data() + start;
    const std::size_t L = n - start;

    // Makes the header and last-byte reads below safe. A candidate of exactly 15 bytes passes here
    // and is stopped by the test for 16.
    if (L < kMinCandidate) {
        r.message = "wrapped frame too short";
        r.leadingControlBytes = std::move(leading);
        return r;
    }
    if (f[L - 1] != kEot) {
        r.message = "wrapped frame missing EOT";
        r.leadingControlBytes = std::move(leading);
        return r;
    }
    if (!allNibbleBytes(f + 1)) {
        r.message = "invalid LEN encoding";
        return r;
    }
    if (!allNibbleBytes(f + 6)) {
        r.message = "invalid CMD encoding";
        return r;
    }
    const std::uint8_t seq = f[5];

    // The first 0x04 from offset 10 splits DATA from status. The search may run past 0x05, so both
    // parts are bounded by pst below.
    std::size_t sep = 10;
    while (sep < L && f[sep] != kSep) ++sep;

    if (L < 16 || f[L - 6] != kPst) {
        r.message = "wrapped frame missing PST";
        r.leadingControlBytes = std::move(leading);
        return r;
    }
    const std::size_t pst = L - 6;

    Bytes data;
    Bytes status;
    if (sep < L) {
        // A 0x04 past PST can only sit in a BCC that fails its check below;
        // DATA never runs past PST.
        const std::size_t dataEnd = sep < pst ? sep : pst;
        data.assign(f + 10, f + dataEnd);
        // At most eight status bytes are taken, fewer if 0x05 comes sooner. With four DATA bytes,
        // sep is 14; if pst is 23, the bound is 23 and offsets 15..22 are status. With pst at 17,
        // only two bytes remain. A sep past pst gives no status.
        const std::size_t statusBound = pst < sep + 9 ? pst : sep + 9;
        if (sep + 1 < statusBound) status.assign(f + sep + 1, f + statusBound);
    } else {
        data.assign(f + 10, f + pst);
    }

    if (!allNibbleBytes(f + L - 5)) {
        r.message = "invalid BCC encoding";
        r.leadingControlBytes = std::move(leading);
        return r;
    }
    // pst serves as the count here: starting at offset 1, that many bytes end exactly on 0x05, the
    // range the builder sums.
    const std::uint16_t sum = datecsV1Checksum(std::span<const std::uint8_t>(f + 1, pst));
    const std::uint16_t bcc = decodeNibbles(f + L - 5);

    // Set before the checksums are compared, so a mismatch still shows the frame for diagnosis.
    // The redecoding completion test relies on this.
    r.isWrappedFrame = true;
    r.frame.preamble = kPre;
    r.frame.lengthValue = decodeNibbles(f + 1);
    r.frame.sequence = seq;
    r.frame.commandCode = decodeNibbles(f + 6);
    // The frame takes copies first; the locals are then moved into responseData and statusBytes
    // and must not be read afterwards.
    r.frame.data = data;
    r.frame.statusBytes = status;
    r.frame.rawFrame.assign(f, f + L);
    r.responseData = std::move(data);
    r.statusBytes = std::move(status);
    r.leadingControlBytes = std::move(leading);
    if (!r.leadingControlBytes.empty()) {
        r.warnings.push_back("Leading control bytes stripped: " + hexBytesText(r.leadingControlBytes));
    }
    if (sum == bcc) {
        r.ok = true;
        r.message = "DATECS V1 wrapped response parsed";
    } else {
        r.warnings.emplace_back("BCC mismatch (raw status pending mapping)");
        r.message = "wrapped frame BCC mismatch";
    }
    return r;
}

// expectedSequence is the SEQ byte as sent, not the caller's sequence number: sequence 5 is
// expected as 0x25. Without a correctly parsed wrapped frame, available and matches both keep
// their initial values and only the message explains why.
DatecsResponseCorrelation correlateDatecsResponse(std::int32_t expectedCommand, std::uint8_t expectedSequence,
                                                  const DatecsV1ResponseParse& parse) {
    DatecsResponseCorrelation c;
    c.expectedCommand = expectedCommand;
    c.expectedSequence = expectedSequence;
    if (!parse.ok || !parse.isWrappedFrame) {
        c.message = "DATECS response correlation unavailable: response is not a valid wrapped frame";
        return c;
    }
    c.available = true;
    c.actualCommand = static_cast<std::int32_t>(parse.frame.commandCode);
    c.actualSequence = parse.frame.sequence;
    c.commandMatches = c.actualCommand == expectedCommand;
    c.sequenceMatches = c.actualSequence == expectedSequence;
    c.matches = c.commandMatches && c.sequenceMatches;
    if (c.matches) {
        c.message = "DATECS response matches request CMD=" + std::to_string(expectedCommand) + " SEQ=0x" +
                    hexNumberText(expectedSequence, true);
    } else {
        c.message = "DATECS response correlation mismatch: expected CMD=" + std::to_string(expectedCommand) +
                    " SEQ=0x" + hexNumberText(expectedSequence, true) + ", got CMD=" + std::to_string(c.actualCommand) +
                    " SEQ=0x" + hexNumberText(c.actualSequence, true);
    }
    return c;
}

// Every candidate prefix [0, e) the reference test decodes has its frame at
// the first 0x01, no NAK before it, and only SYN or other bytes in front; so
// the decoder calls it a wrapped frame exactly when the frame's header
// nibbles are valid and [first 0x01, e) ends like a frame (PST, BCC nibbles,
// EOT, at least 16 bytes). That is what both fast forms test.
bool isCompleteDatecsV1Response(std::span<const std::uint8_t> bytes) {
    // Readers call this on every chunk with all bytes received so far, so
    // the scans use memchr: the cost per call stays one fast pass even over
    // a long run of keep-alive or garbage bytes.
    const std::size_t n = bytes.size();
    if (n == 0) return false;
    const std::uint8_t* d = bytes.data();
    const void* pre = std::memchr(d, kPre, n);
    // Without a 0x01, p becomes n, and the NAK search below covers the whole buffer.
    const std::size_t p = pre != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(pre) - d) : n;
    // A NAK in front of any frame completes the answer at once. The same value after 0x01 belongs
    // to the frame and is ignored here.
    if (p > 0 && std::memchr(d, kDatecsNak, p) != nullptr) return true;
    // Sixteen bytes from 0x01 are needed before the header may be read and an end is possible.
    if (p + kMinCandidate + 1 > n) return false;
    const std::uint8_t* f = d + p;
    // Later bytes cannot mend a bad header, so the result stays false however much more arrives.
    if (!candidateHeaderIsValid(f)) return false;
    // Only a candidate whose last byte is 0x03 can end a frame.
    const std::uint8_t* const end = d + n;
    const std::uint8_t* from = f + kMinCandidate;
    while (from < end) {
        const void* eot = std::memchr(from, kEot, static_cast<std::size_t>(end - from));
        if (eot == nullptr) return false;
        const auto* last = static_cast<const std::uint8_t*>(eot);
        // A 0x03 inside DATA normally fails this test and the search moves on. One at offset 20
        // ends the frame only if offset 15 holds 0x05 and offsets 16..19 are nibble bytes.
        if (candidateTailIsFrameEnd(f, static_cast<std::size_t>(last - f) + 1)) return true;
        from = last + 1;
    }
    return false;
}

void DatecsV1CompletionScanner::reset() { *this = DatecsV1CompletionScanner(); }

// Gives the answer of isCompleteDatecsV1Response without rescanning: each call must pass all bytes
// from the start of the answer, and seen_ marks how far earlier calls got. Complete and HeaderBad
// persist until a reset.
bool DatecsV1CompletionScanner::operator()(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    // A shorter buffer can only be a new answer, so scanning restarts. One of equal or greater
    // length is not recognised as new; call reset() between answers.
    if (n < lastSize_) reset();
    lastSize_ = n;
    while (true) {
        switch (phase_) {
            case Phase::Complete: return true;
            case Phase::HeaderBad: seen_ = n; return false;
            case Phase::SeekStart:
                for (; seen_ < n; ++seen_) {
                    if (bytes[seen_] == kDatecsNak) {
                        phase_ = Phase::Complete;
                        return true;
                    }
                    if (bytes[seen_] == kPre) break;
                }
                if (seen_ == n) return false;
                frameStart_ = seen_;
                phase_ = Phase::InFrame;
                // The candidate lengths 1..16 end before the first possible
                // frame end; the frame-end test starts at length 16.
                seen_ = frameStart_ + kMinCandidate;
                break;
            case Phase::InFrame: {
                const std::uint8_t* f = bytes.data() + frameStart_;
                if (!headerChecked_) {
                    // Returns without setting headerChecked_, so the test is made later, once,
                    // when all ten header bytes are there.
                    if (n < frameStart_ + 10) return false;
                    headerChecked_ = true;
                    if (!candidateHeaderIsValid(f)) {
                        phase_ = Phase::HeaderBad;
                        // Leaves only the switch; the outer loop then enters HeaderBad and returns
                        // false.
                        break;
                    }
                }
                // seen_ is the end offset of the next candidate to test.
                while (seen_ + 1 <= n) {
                    ++seen_;
                    if (candidateTailIsFrameEnd(f, seen_ - frameStart_)) {
                        phase_ = Phase::Complete;
                        return true;
                    }
                }
                return false;
            }
        }
    }
}

namespace detail {

// The slow reference form: it runs the real parser on each prefix ending in 0x03, so the fast
// forms can be compared with it. Parsing again and again copies and sums the same bytes, which
// makes it costly on long buffers.
bool isCompleteDatecsV1ResponseByRedecoding(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    if (n == 0) return false;
    std::size_t i = 0;
    while (i < n && bytes[i] == kDatecsSyn) ++i;
    if (i == n) return false;
    std::size_t p = i;
    for (; p < n; ++p) {
        if (bytes[p] == kDatecsNak) return true;
        if (bytes[p] == kPre) break;
    }
    if (p == n) return false;
    // The prefix has to end on the 0x03, because the parser looks for the frame's end at its last
    // byte. The 15-byte candidate is tried too, but the parser turns it down.
    for (std::size_t e = p + kMinCandidate; e <= n; ++e) {
        if (bytes[e - 1] != kEot) continue;
        if (parseDatecsV1Response(bytes.first(e)).isWrappedFrame) return true;
    }
    return false;
}

}  // namespace detail

std::string datecsControlByteName(std::uint8_t value) {
    if (value == kDatecsNak) return "NAK";
    if (value == kDatecsSyn) return "SYN";
    return "UNKNOWN_CONTROL";
}

std::string describeDatecsV1Frame(const DatecsV1Frame& frame) { return describeFrame(frame, false); }

std::uint16_t datecsV1FrameBccSum(const std::vector<std::uint8_t>& rawFrame) {
    // Keeps the subtraction below from wrapping around. For a 16-byte frame the count is 10,
    // offsets 1..10, which ends on 0x05.
    if (rawFrame.size() < 7) return 0;
    return datecsV1Checksum(std::span<const std::uint8_t>(rawFrame).subspan(1, rawFrame.size() - 6));
}

// An empty DATA has nothing to hide, so its sum is printed even when redact is set.
std::string datecsV1BccSumText(bool redact, const DatecsV1Frame& frame) {
    // With the rest of the payload known, the sum of a command 48 frame gives
    // away a short password as surely as its bytes would.
    if (redact && !frame.data.empty()) return kRedactedCmd48Request;
    return std::to_string(datecsV1FrameBccSum(frame.rawFrame));
}

std::string formatDatecsV1BuildReport(const DatecsV1FrameBuildResult& build) {
    const DatecsV1Frame& f = build.frame;
    // Command 48 carries the operator password: its bytes stay out of reports.
    const bool redact = f.commandCode == kCmdOpenFiscalReceipt;
    std::string out = "DATECS V1 wrapped frame build\n";
    out += std::string("ok=") + yesNoText(build.ok) + "\n";
    out += "message=" + build.message + "\n";
    out += "commandCode=" + std::to_string(f.commandCode) + "\n";
    out += "sequence=0x" + hexNumberText(f.sequence, false) + "\n";
    out += "lengthValue=" + std::to_string(f.lengthValue) + "\n";
    out += "dataHex=" + requestBytesText(redact, f.data) + "\n";
    out += "rawFrameHex=" + requestBytesText(redact, f.rawFrame) + "\n";
    out += "bccSum=" + datecsV1BccSumText(redact, f) + "\n";
    out += "frameDescription=" + describeFrame(f, redact) + "\n";
    return out;
}

// Unlike the build report, it prints the frame's bytes unmasked for every command. The frame lines
// also appear on a BCC mismatch, where ok is no.
std::string formatDatecsV1ParseReport(const DatecsV1ResponseParse& parse) {
    std::string out = "DATECS V1 response parse\n";
    out += std::string("ok=") + yesNoText(parse.ok) + "\n";
    out += "message=" + parse.message + "\n";
    out += std::string("isWrappedFrame=") + yesNoText(parse.isWrappedFrame) + "\n";
    out += std::string("isSingleByteControl=") + yesNoText(parse.isSingleByteControl) + "\n";
    out += std::string("isControlSequence=") + yesNoText(parse.isControlSequence) + "\n";
    out += "controlName=" + parse.controlName + "\n";
    out += "controlByte=0x" + hexNumberText(parse.controlByte, false) + "\n";
    if (!parse.leadingControlBytes.empty()) {
        out += "leadingControlHex=" + hexBytesText(parse.leadingControlBytes) + "\n";
    }
    if (parse.isWrappedFrame) {
        out += "commandCode=" + std::to_string(parse.frame.commandCode) + "\n";
        out += "responseDataHex=" + hexBytesText(parse.responseData) + "\n";
        out += "statusBytesHex=" + hexBytesText(parse.statusBytes) + "\n";
        out += "frameDescription=" + describeDatecsV1Frame(parse.frame) + "\n";
    }
    out += "\nWarnings:\n";
    if (parse.warnings.empty()) {
        out += "- none\n";
    } else {
        for (const auto& w : parse.warnings) out += "- " + w + "\n";
    }
    return out;
}

FiscalFrameBuild buildPosCompatibleFiscalFrame(std::int32_t commandCode, std::string_view text, std::int32_t sequence,
                                               const core::AppConfig& config) {
    FiscalFrameBuild result;
    const std::string& mode = config.datecsFiscalFrameMode;
    // The mode is compared exactly, including case, and an empty setting means PosCompatible. An
    // unknown mode is refused before a frame is built, leaving frameMode unset.
    if (!mode.empty() && mode != "PosCompatible") {
        result.message = "unsupported datecsFiscalFrameMode: " + mode;
        return result;
    }
    result.frameMode = "PosCompatible";
    result.build = buildDatecsV1Request(commandCode, text, sequence);
    result.ok = result.build.ok;
    result.message = result.ok ? std::string("POS-compatible V1 fiscal frame built") : result.build.message;
    return result;
}

}  // namespace zlv::device::datecs
