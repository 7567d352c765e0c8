#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "platform/process.h"
#include "platform/text_encoding.h"

namespace zlv::platform {

namespace {

bool handleUsable(DWORD which) {
    HANDLE h = ::GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    const DWORD type = ::GetFileType(h);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

// The length of the longest prefix of data that ends on a character
// boundary: a lead byte at the end whose continuation bytes have not been
// written yet is held back. Invalid sequences are not held back; the
// converter replaces them.
std::size_t completeUtf8Length(const char* data, std::size_t size) {
    const std::size_t lookBack = std::min<std::size_t>(size, 3);
    for (std::size_t back = 1; back <= lookBack; ++back) {
        const auto byte = static_cast<unsigned char>(data[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        if (byte < 0xC0) return size;         // ASCII
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return needed > back ? size - back : size;
    }
    return size;
}

// A line-buffered stream buffer that writes UTF-8 text to a console as
// UTF-16, so the text reads the same in every console code page. It keeps
// no put area: every write reaches it under its lock, so threads may share
// the stream as they share the standard streams.
class ConsoleUtf16Buffer final : public std::streambuf {
public:
    explicit ConsoleUtf16Buffer(HANDLE console) : console_(console) {}
    ConsoleUtf16Buffer(const ConsoleUtf16Buffer&) = delete;
    ConsoleUtf16Buffer& operator=(const ConsoleUtf16Buffer&) = delete;

    // Writes everything, an unfinished character at the end included (it
    // shows as a replacement character).
    void finish() {
        const std::lock_guard<std::mutex> lock(mutex_);
        writeOut(true);
    }

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return sync() == 0 ? traits_type::not_eof(ch) : traits_type::eof();
        }
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n <= 0) return 0;
        const std::lock_guard<std::mutex> lock(mutex_);
        pending_.append(s, static_cast<std::size_t>(n));
        // Line buffered: a finished line shows at once.
        const bool lineEnd = std::memchr(s, '\n', static_cast<std::size_t>(n)) != nullptr;
        if ((lineEnd || pending_.size() >= kBufferSize) && !writeOut(false)) return 0;
        return n;
    }

    int sync() override {
        const std::lock_guard<std::mutex> lock(mutex_);
        return writeOut(false) ? 0 : -1;
    }

private:
    static constexpr std::size_t kBufferSize = 4096;

    // Writes the pending text; unless all, an unfinished character at the
    // end stays pending for the next write. What could not be written is
    // dropped, and false returned.
    bool writeOut(bool all) {
        const std::size_t complete = all ? pending_.size() : completeUtf8Length(pending_.data(), pending_.size());
        const bool ok = writeConsole(pending_.data(), complete);
        pending_.erase(0, complete);
        return ok;
    }

    bool writeConsole(const char* data, std::size_t size) {
        if (size == 0) return true;
        std::u16string wide;
        if (!utf8ToUtf16(data, size, wide)) return false;
        constexpr std::size_t kChunk = 8192;
        std::size_t at = 0;
        while (at < wide.size()) {
            std::size_t n = std::min(kChunk, wide.size() - at);
            // Never split a surrogate pair between two writes.
            if (at + n < wide.size() && wide[at + n - 1] >= 0xD800 && wide[at + n - 1] <= 0xDBFF) --n;
            DWORD written = 0;
            if (!::WriteConsoleW(console_, reinterpret_cast<const wchar_t*>(wide.data() + at), static_cast<DWORD>(n),
                                 &written, nullptr) ||
                written == 0) {
                return false;
            }
            at += written;
        }
        return true;
    }

    HANDLE console_;
    std::mutex mutex_;
    std::string pending_;
};

// The console behind a C stream, or null when the stream goes to anything
// else (a file, a pipe, the NUL device, a serial port).
HANDLE consoleOf(std::FILE* stream) {
    const int fd = ::_fileno(stream);
    if (fd < 0) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

void repairConsoleStreams() {
    const bool outOk = handleUsable(STD_OUTPUT_HANDLE);
    const bool errOk = handleUsable(STD_ERROR_HANDLE);
    const bool inOk = handleUsable(STD_INPUT_HANDLE);
    if (outOk && errOk && inOk) return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    FILE* f = nullptr;
    if (!outOk) f = std::freopen("CONOUT$", "w", stdout);
    if (!errOk) f = std::freopen("CONOUT$", "w", stderr);
    if (!inOk) f = std::freopen("CONIN$", "r", stdin);
    (void)f;
}

struct ConsoleTextOutput::State {
    struct Redirect {
        std::ostream* stream;
        std::streambuf* original;
    };
    std::unique_ptr<ConsoleUtf16Buffer> out;
    std::unique_ptr<ConsoleUtf16Buffer> err;
    Redirect redirects[3] = {};
    int count = 0;

    void redirect(std::ostream& stream, ConsoleUtf16Buffer* buffer) {
        stream.flush();
        redirects[count++] = {&stream, stream.rdbuf(buffer)};
    }
};

ConsoleTextOutput::ConsoleTextOutput() : state_(std::make_unique<State>()) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (HANDLE console = consoleOf(stdout)) {
        state_->out = std::make_unique<ConsoleUtf16Buffer>(console);
        state_->redirect(std::cout, state_->out.get());
    }
    if (HANDLE console = consoleOf(stderr)) {
        state_->err = std::make_unique<ConsoleUtf16Buffer>(console);
        state_->redirect(std::cerr, state_->err.get());
        state_->redirect(std::clog, state_->err.get());
    }
}

ConsoleTextOutput::~ConsoleTextOutput() {
    for (int i = state_->count - 1; i >= 0; --i) {
        const State::Redirect& r = state_->redirects[i];
        r.stream->flush();
        r.stream->rdbuf(r.original);
    }
    if (state_->out) state_->out->finish();
    if (state_->err) state_->err->finish();
}

BinaryStandardOutput::BinaryStandardOutput() {
    // Text already written keeps the mode it was written in.
    std::cout.flush();
    std::fflush(stdout);
    const int fd = ::_fileno(stdout);
    if (fd >= 0) previousMode_ = ::_setmode(fd, _O_BINARY);
}

BinaryStandardOutput::~BinaryStandardOutput() {
    std::cout.flush();
    std::fflush(stdout);
    if (previousMode_ != -1) ::_setmode(::_fileno(stdout), previousMode_);
}

}  // namespace zlv::platform
