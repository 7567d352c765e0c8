#include "platform/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace zlv::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// UTF-8 decoding with the Unicode "maximal subpart" replacement: each
// ill-formed part becomes one U+FFFD, as the Windows converter does.
// Every UTF-16 unit written consumes at least one byte (a surrogate pair
// four), so the result never needs more units than there are bytes: it is
// written into a buffer of that size and cut to what was used.
void decodeUtf8Replacing(const unsigned char* p, std::size_t n, std::u16string& out) {
    out.resize(n);
    char16_t* const begin = out.data();
    char16_t* o = begin;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *o++ = b;
            ++i;
            continue;
        }
        std::size_t need = 0;
        std::uint32_t cp = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            *o++ = kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool bad = false;
        for (std::size_t k = 0; k < need; ++k, ++j) {
            const unsigned char lower = (k == 0) ? lo : 0x80;
            const unsigned char upper = (k == 0) ? hi : 0xBF;
            if (j >= n || p[j] < lower || p[j] > upper) {
                bad = true;
                break;
            }
            cp = (cp << 6) | (p[j] & 0x3F);
        }
        if (bad) {
            *o++ = kReplacement;
            i = j;  // resume at the byte that broke the sequence
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
        i = j;
    }
    out.resize(static_cast<std::size_t>(o - begin));
}

// At most three bytes for each unit (a surrogate pair gives four for two
// units): written into a buffer of that size and cut to what was used.
void encodeUtf8Replacing(const char16_t* p, std::size_t n, std::string& out) {
    out.resize(3 * n);
    char* const begin = out.data();
    char* o = begin;
    for (std::size_t i = 0; i < n; ++i) {
        // Runs of ASCII go four units at a time.
        while (n - i >= 4) {
            std::uint64_t four;
            std::memcpy(&four, p + i, sizeof four);
            if ((four & 0xFF80FF80FF80FF80ULL) != 0) break;
            o[0] = static_cast<char>(p[i]);
            o[1] = static_cast<char>(p[i + 1]);
            o[2] = static_cast<char>(p[i + 2]);
            o[3] = static_cast<char>(p[i + 3]);
            o += 4;
            i += 4;
        }
        if (i == n) break;
        std::uint32_t cp = p[i];
        if (cp < 0x80) {
            *o++ = static_cast<char>(cp);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x800) {
            *o++ = static_cast<char>(0xC0 | (cp >> 6));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *o++ = static_cast<char>(0xE0 | (cp >> 12));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(o - begin));
}

// One iconv descriptor per thread and direction, opened on first use and
// kept for the life of the thread: opening one costs far more than a whole
// job file's conversion. A descriptor is never shared between threads, and
// its shift state is reset before every use.
class ThreadIconv {
public:
    ThreadIconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~ThreadIconv() {
        if (ok()) ::iconv_close(cd_);
    }
    ThreadIconv(const ThreadIconv&) = delete;
    ThreadIconv& operator=(const ThreadIconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // The descriptor in its initial state.
    iconv_t fresh() {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

ThreadIconv& toCp1251Converter() {
    thread_local ThreadIconv converter("CP1251", "UTF-16LE");
    return converter;
}

// Windows-1251 is a single-byte code page without shift states, so each
// byte converts on its own: the 256 answers of the converter are asked once
// per process (thread-safe static initialisation) and looked up afterwards.
struct Cp1251Table {
    bool ok = false;
    char16_t unit[256] = {};
    // For each byte, whether the converter itself mapped it (the unassigned
    // byte passes through as the C1 control of the same value instead).
    bool mapped[256] = {};
};

const Cp1251Table& cp1251Table() {
    static const Cp1251Table table = [] {
        Cp1251Table t;
        const iconv_t cd = ::iconv_open("UTF-16LE", "CP1251");
        if (cd == reinterpret_cast<iconv_t>(-1)) return t;
        for (int b = 0; b < 256; ++b) {
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char in = static_cast<char>(b);
            char* inPtr = &in;
            std::size_t inLeft = 1;
            unsigned char buf[4] = {};
            char* outPtr = reinterpret_cast<char*>(buf);
            std::size_t outLeft = sizeof buf;
            const std::size_t r = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            if (r == static_cast<std::size_t>(-1) || outLeft != 2) {
                if (r == static_cast<std::size_t>(-1) && errno != EILSEQ && errno != EINVAL) {
                    ::iconv_close(cd);
                    return t;
                }
                t.unit[b] = static_cast<char16_t>(b);
                continue;
            }
            t.unit[b] = static_cast<char16_t>(buf[0] | (buf[1] << 8));
            t.mapped[b] = true;
        }
        ::iconv_close(cd);
        t.ok = true;
        return t;
    }();
    return table;
}

// The byte for a UTF-16 unit the converter maps both ways, or -1.
int cp1251ByteFor(char16_t unit) {
    struct Reverse {
        bool ok = false;
        std::int16_t byte[0x10000];
    };
    static const Reverse* const reverse = [] {
        auto* r = new Reverse;
        std::fill(std::begin(r->byte), std::end(r->byte), std::int16_t{-1});
        const Cp1251Table& t = cp1251Table();
        if (t.ok) {
            for (int b = 0; b < 256; ++b) {
                if (t.mapped[b] && r->byte[t.unit[b]] < 0) r->byte[t.unit[b]] = static_cast<std::int16_t>(b);
            }
            r->ok = true;
        }
        return r;
    }();
    return reverse->ok ? reverse->byte[unit] : -1;
}

}  // namespace

bool utf8ToUtf16(const char* data, std::size_t size, std::u16string& out) {
    decodeUtf8Replacing(reinterpret_cast<const unsigned char*>(data), size, out);
    return true;
}

bool utf16ToUtf8(const char16_t* data, std::size_t size, std::string& out) {
    encodeUtf8Replacing(data, size, out);
    return true;
}


bool cp1251ToUtf16(const char* data, std::size_t size, std::u16string& out) {
    out.clear();
    if (size == 0) return true;
    const Cp1251Table& table = cp1251Table();
    if (!table.ok) return false;
    // One byte gives one UTF-16 code unit. A byte the converter does not
    // know (0x98) is passed through as the C1 control of the same value,
    // as the Windows converter does.
    out.resize(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = table.unit[static_cast<unsigned char>(data[i])];
    return true;
}

// POSIX has no ANSI code page of its own; text that stands for one here is
// Windows-1251, the code page of the shops the program serves.
bool narrowToUtf16(const char* data, std::size_t size, std::u16string& out) { return cp1251ToUtf16(data, size, out); }

bool utf16ToCp1251(const char16_t* data, std::size_t size, std::string& out) {
    out.clear();
    if (size == 0) return true;
    if (!cp1251Table().ok) return false;
    // One byte at most for each unit (a surrogate pair gives one for two).
    out.resize(size);
    std::size_t used = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t u = data[i];
        // Every character of the code page comes from the table; only the
        // rest is put to the converter.
        if (const int byte = cp1251ByteFor(u); byte >= 0) {
            out[used++] = static_cast<char>(byte);
            continue;
        }
        ThreadIconv& converter = toCp1251Converter();
        if (!converter.ok()) {
            out.resize(used);
            return false;
        }
        // A surrogate pair is one character; a lone surrogate cannot map.
        std::size_t units = 1;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < size && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF) units = 2;
        unsigned char in[4] = {};
        for (std::size_t k = 0; k < units; ++k) {
            in[2 * k] = static_cast<unsigned char>(data[i + k] & 0xFF);
            in[2 * k + 1] = static_cast<unsigned char>(data[i + k] >> 8);
        }
        char* inPtr = reinterpret_cast<char*>(in);
        std::size_t inLeft = 2 * units;
        char buf[8] = {};
        char* outPtr = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t r = ::iconv(converter.fresh(), &inPtr, &inLeft, &outPtr, &outLeft);
        if (r == static_cast<std::size_t>(-1) || outLeft != sizeof buf - 1) {
            if (r == static_cast<std::size_t>(-1) && errno != EILSEQ && errno != EINVAL) {
                out.resize(used);
                return false;
            }
            // The unassigned byte 0x98 comes back from its C1 control, as
            // it does on Windows; everything else unmappable is "?".
            out[used++] = units == 1 && u == 0x98 ? '\x98' : '?';
        } else {
            out[used++] = buf[0];
        }
        i += units - 1;
    }
    out.resize(used);
    return true;
}

}  // namespace zlv::platform
