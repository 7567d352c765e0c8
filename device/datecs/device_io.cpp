#include "device/datecs/device_io.h"

#include <chrono>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "core/util/path.h"
#include "platform/atomic_fs.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"

namespace zlv::device::datecs {
namespace {

class PlatformProvider final : public DeviceLinkProvider {
public:
    const core::Clock& clock() const override { return core::systemClock(); }
    platform::LinkOpenResult openSerial(const std::string& portName, std::int32_t baudRate, std::int32_t readTimeoutMs,
                                        std::int32_t writeTimeoutMs) override {
        return platform::openSerialPort(portName, baudRate, readTimeoutMs, writeTimeoutMs);
    }
    platform::LinkOpenResult openTcp(const std::string& host, std::int32_t port, std::int32_t connectTimeoutMs,
                                     std::int32_t receiveTimeoutMs, std::int32_t sendTimeoutMs) override {
        return platform::openTcpConnection(host, port, connectTimeoutMs, receiveTimeoutMs, sendTimeoutMs);
    }
    bool startNetwork(std::uint32_t& errorCode) override { return platform::startNetwork(errorCode); }
    void stopNetwork() override { platform::stopNetwork(); }
    std::string systemErrorText(std::uint32_t code) override { return platform::systemErrorText(code); }
};

DeviceLinkProvider*& currentProvider() {
    static DeviceLinkProvider* provider = nullptr;
    return provider;
}

struct SequenceState {
    bool seeded = false;
    std::int32_t next = 0;
    std::int32_t last = -1;
};

SequenceState& sequenceState() {
    static SequenceState state;
    return state;
}

}  // namespace

std::recursive_mutex& deviceIoMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {

// Which register a frame goes to, as the sequence memo names it.
std::string registerKey(const core::AppConfig& settings) {
    if (settings.connectionType == DatecsTransportConnectionType::TCP) {
        return "TCP " + settings.tcpHost + ":" + std::to_string(settings.tcpPort);
    }
    return datecsConnectionTypeName(settings.connectionType) + " " + settings.comPort;
}

std::filesystem::path sequenceMemoPath(const core::AppConfig& settings) {
    return core::resolveAgainstExecutableFolder(settings.logFolder) / "datecs_sequence.state";
}

// What the memo says was sent last: to the register named by key, or, when
// it names another link, there. Another link may reach the same register (the
// same machine over TCP and then over its COM port, or a port renamed after a
// re-plug), so its last value is kept off as well.
struct MemoLast {
    std::optional<std::int32_t> thisLink;
    std::optional<std::int32_t> anotherLink;
};

MemoLast memoLastFromText(std::string_view text, const std::string& key) {
    MemoLast last;
    last.thisLink = parseDatecsSequenceMemo(text, key);
    if (last.thisLink) return last;
    const std::size_t at = text.find("register=");
    if (at == std::string_view::npos || (at > 0 && text[at - 1] != '\n')) return last;
    std::string_view memoKey = text.substr(at + 9);
    memoKey = memoKey.substr(0, memoKey.find('\n'));
    if (!memoKey.empty() && memoKey.back() == '\r') memoKey.remove_suffix(1);
    if (memoKey != key) last.anotherLink = parseDatecsSequenceMemo(text, memoKey);
    return last;
}

// The last SEQ values the memo holds, read from its file.
MemoLast readSequenceMemo(const std::filesystem::path& path, const std::string& key) {
    std::string text;
    bool opened = false;
    std::uint32_t code = 0;
    if (!platform::readFileBytes(path, text, opened, code)) return {};
    return memoLastFromText(text, key);
}

std::string sequenceMemoText(const std::string& key, std::int32_t value) {
    char digits[4];
    digits[0] = static_cast<char>('0' + value / 100);
    digits[1] = static_cast<char>('0' + value / 10 % 10);
    digits[2] = static_cast<char>('0' + value % 10);
    digits[3] = '\0';
    return "version=1\r\nregister=" + key + "\r\nlastSequence=" + digits + "\r\n";
}

// The memo a SequenceMemoHold keeps open; under deviceIoMutex.
int memoHoldDepth = 0;
bool heldMemoOpen = false;
platform::NativeFileHandle heldMemo = 0;
std::filesystem::path heldMemoPath;
std::string heldMemoLogFolder;  // the logFolder setting heldMemoPath was resolved from

void closeHeldMemo() {
    std::uint32_t code = 0;
    if (heldMemoOpen) platform::closeFileHandle(heldMemo, code);
    heldMemoOpen = false;
    heldMemoPath.clear();
    heldMemoLogFolder.clear();
}

// The value is written with three digits, so that the file keeps its size
// from frame to frame and is rewritten in place: truncating a file and
// writing it again makes some file systems flush it at once.
void writeSequenceMemo(const std::filesystem::path& path, const std::string& key, std::int32_t value) {
    const std::string text = sequenceMemoText(key, value);
    std::uint32_t code = 0;
    platform::NativeFileHandle inPlace = 0;
    if (platform::openFileForUpdate(path, inPlace, code)) {
        std::string old;
        const bool sameSize = platform::readWholeOpenFile(inPlace, old, code) && old.size() == text.size();
        const bool written = sameSize && platform::writeOverStart(inPlace, text, code);
        platform::closeFileHandle(inPlace, code);
        if (written) return;
    }
    platform::createFolderTree(path.parent_path(), code);
    platform::writeFileBytes(path, text, platform::FileWriteMode::Replace, code);
}

std::int32_t takeSequence(const MemoLast& memo);

}  // namespace

std::optional<std::int32_t> parseDatecsSequenceMemo(std::string_view text, std::string_view key) {
    std::string_view memoKey;
    std::optional<std::int32_t> value;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.rfind("register=", 0) == 0) {
            memoKey = line.substr(9);
        } else if (line.rfind("lastSequence=", 0) == 0) {
            const std::string_view digits = line.substr(13);
            if (digits.empty() || digits.size() > 3 ||
                digits.find_first_not_of("0123456789") != std::string_view::npos) {
                return std::nullopt;
            }
            std::int32_t v = 0;
            for (const char c : digits) v = v * 10 + (c - '0');
            if (v >= kDatecsSequenceValues) return std::nullopt;
            value = v;
        }
    }
    if (memoKey != key) return std::nullopt;
    return value;
}

std::int32_t takeDatecsSequence() { return takeSequence(MemoLast{}); }

std::int32_t takeDatecsSequence(const core::AppConfig& settings) {
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    const std::string key = registerKey(settings);
    if (memoHoldDepth > 0) {
        // One plan run: the memo stays open, read and rewritten in place as
        // before, without opening it (or resolving its path) for every frame.
        if (!heldMemoOpen || heldMemoLogFolder != settings.logFolder) {
            closeHeldMemo();
            heldMemoPath = sequenceMemoPath(settings);
            heldMemoLogFolder = settings.logFolder;
            std::uint32_t code = 0;
            heldMemoOpen = platform::openFileForUpdate(heldMemoPath, heldMemo, code);
        }
        if (heldMemoOpen) {
            std::string old;
            std::uint32_t code = 0;
            const bool read = platform::readWholeOpenFile(heldMemo, old, code);
            const std::int32_t value = takeSequence(read ? memoLastFromText(old, key) : MemoLast{});
            const std::string text = sequenceMemoText(key, value);
            if (read && old.size() == text.size() && platform::writeOverStart(heldMemo, text, code)) return value;
            const std::filesystem::path memo = heldMemoPath;
            closeHeldMemo();  // another size: written afresh below, opened again next time
            writeSequenceMemo(memo, key, value);
            return value;
        }
        closeHeldMemo();
    }
    const std::filesystem::path memo = sequenceMemoPath(settings);
    const std::int32_t value = takeSequence(readSequenceMemo(memo, key));
    writeSequenceMemo(memo, key, value);
    return value;
}

SequenceMemoHold::SequenceMemoHold() {
    deviceIoMutex().lock();
    ++memoHoldDepth;
}

SequenceMemoHold::~SequenceMemoHold() {
    if (--memoHoldDepth == 0) closeHeldMemo();
    deviceIoMutex().unlock();
}

namespace {

// memo.thisLink: the last value the register received from any process, when
// known; otherwise this process's own last value stands for it, and the last
// value sent over another link is kept off too.
std::int32_t takeSequence(const MemoLast& memo) {
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    SequenceState& s = sequenceState();
    if (!s.seeded) {
        // Milliseconds of the wall clock: a process started later on the same
        // line is unlikely to begin where the one before it ended.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deviceLinkProvider().clock().now().time_since_epoch())
                .count();
        s.next =
            static_cast<std::int32_t>(((ms % kDatecsSequenceValues) + kDatecsSequenceValues) % kDatecsSequenceValues);
        s.seeded = true;
    }
    std::int32_t value = s.next;
    const std::int32_t previous = memo.thisLink.value_or(s.last);
    const std::int32_t otherLink = memo.thisLink ? -1 : memo.anotherLink.value_or(-1);
    while (value == previous || value == otherLink) value = (value + 1) % kDatecsSequenceValues;
    s.last = value;
    s.next = (value + 1) % kDatecsSequenceValues;
    return value;
}

}  // namespace

std::int32_t lastDatecsSequence() {
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    return sequenceState().last;
}

void seedDatecsSequenceForTesting(std::int32_t value) {
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    SequenceState& s = sequenceState();
    if (value < 0) {
        // As a new process: seeded from the clock, no frame sent yet.
        s.seeded = false;
        s.last = -1;
        return;
    }
    s.seeded = true;
    s.next = value % kDatecsSequenceValues;
}

DeviceLinkProvider& platformDeviceLinkProvider() {
    static PlatformProvider provider;
    return provider;
}

DeviceLinkProvider& deviceLinkProvider() {
    DeviceLinkProvider* p = currentProvider();
    return p ? *p : platformDeviceLinkProvider();
}

std::int64_t deviceLinkSteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               deviceLinkProvider().clock().steadyNow().time_since_epoch())
        .count();
}

ScopedDeviceLinkProvider::ScopedDeviceLinkProvider(DeviceLinkProvider& provider) : previous_(currentProvider()) {
    currentProvider() = &provider;
}

ScopedDeviceLinkProvider::~ScopedDeviceLinkProvider() { currentProvider() = previous_; }

}  // namespace zlv::device::datecs
