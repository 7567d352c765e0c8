/*
 * Finds and opens a paired register over Bluetooth LE and exchanges requests and answers with it.
 * openBleGattSession runs the steps in order, each using what the one before stored in the impl:
 * device, service, characteristics, READ handler, wake. bleGattExchange then wakes the register
 * again if needed, writes the chunks and waits on the condition variable, while
 * onBleReadValueChanged fills the buffer from a platform thread under the same mutex. Generation
 * numbers decide which notifications count, and 0 stands for no exchange. A failed open leaves its
 * partial impl behind for the next open to reuse or close() to release.
 */
#include "device/datecs/ble_gatt_session.h"

#include <algorithm>
#include <cstdio>

#include "device/datecs/report_text.h"

namespace zlv::device::datecs {
namespace {

using platform::BleCall;

// The set flag is separate from the pointer so that a null back end can be installed too: null
// with set true means no Bluetooth at all, while set false falls through to the platform's back
// end.
struct BackendOverride {
    platform::BleGattBackend* backend = nullptr;
    bool set = false;
};

BackendOverride& backendOverride() {
    static BackendOverride state;
    return state;
}

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Changes A to Z only and ignores the locale, so names with other letters must agree in those
// letters exactly.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string text) {
    for (char& c : text) c = lowerAscii(c);
    return text;
}

// Milliseconds since start, held within 32 bits: a clock reading at or before start gives 0, and a
// longer span than fits gives UINT32_MAX instead of wrapping.
std::uint32_t elapsedSince(platform::BleGattBackend& backend, std::int64_t start) {
    const std::int64_t d = backend.steadyMs() - start;
    return d <= 0 ? 0u : static_cast<std::uint32_t>(std::min<std::int64_t>(d, UINT32_MAX));
}

// A raised platform error during an open: its code and text; an empty text
// reads as the device not being there.
void raisedInOpen(BleGattExchangeResult& r, const BleCall& call) {
    r.errorCode = call.errorCode;
    r.message = call.errorText;
    if (r.message.empty()) {
        r.message = kBleNotPairedText;
        r.notFound = true;
    }
}

// ensureBleDeviceAwake with the raised call kept for the caller.
bool ensureAwake(WindowsBleGattSessionImpl& impl, std::string& error, BleCall& raised) {
    // Both outputs are reset first because callers tell two failures apart by them: raised.raised
    // set means the platform call itself failed and has its own code, otherwise error holds a text
    // from this function.
    error.clear();
    raised = {};
    if (!impl.power || !impl.wake || !impl.backend) {
        error = "BLE POWER characteristic read failed";
        return false;
    }
    std::vector<std::uint8_t> value;
    BleCall call = impl.power->read(value);
    if (call.raised) {
        raised = call;
        error = call.errorText;
        return false;
    }
    if (call.status != 0) {
        error = "BLE POWER characteristic read failed";
        return false;
    }
    if (value.empty()) {
        error = "BLE POWER characteristic returned no data";
        return false;
    }
    // POWER answers with an ASCII digit, so the byte 0x31 means awake and 0x30 asleep; the numbers
    // 1 and 0 would both end in the unexpected value error. Bytes after the first are ignored.
    if (value[0] == '1') return true;
    if (value[0] == '0') {
        const std::uint8_t one[1] = {'1'};
        call = impl.wake->write(one, true);
        if (call.raised) {
            raised = call;
            error = call.errorText;
            return false;
        }
        if (call.status != 0) {
            error = "BLE WAKE characteristic write failed";
            return false;
        }
        // The register gets 2200 ms to come up before anything else is sent. POWER is not read
        // again afterwards, so true here means that the wake write succeeded and the pause has
        // passed.
        impl.backend->sleepMs(kBleWakePauseMs);
        return true;
    }
    error = "BLE POWER characteristic returned unexpected value 0x" + hexNumberText(value[0], true);
    return false;
}

// Must run while impl.read is still the characteristic that was hooked, since the token is handed
// back to that object. Running it twice is harmless because the flag is cleared.
void unhookNotify(WindowsBleGattSessionImpl& impl) {
    if (impl.notifyHooked && impl.read) impl.read->removeValueChangedHandler(impl.notifyToken);
    impl.notifyHooked = false;
    impl.notifyToken = 0;
}

BleCall hookNotify(WindowsBleGattSessionImpl& impl) {
    // The handler keeps a bare pointer to the impl. The impl lives on the heap behind the
    // session's unique_ptr, so its address stays put, but the handler has to be removed before the
    // impl is destroyed, as close() does.
    WindowsBleGattSessionImpl* target = &impl;
    std::int64_t token = 0;
    const BleCall call = impl.read->addValueChangedHandler(
        [target](std::vector<std::uint8_t> bytes) { onBleReadValueChanged(*target, bytes); }, token);
    if (!call.raised) {
        impl.notifyToken = token;
        impl.notifyHooked = true;
    }
    return call;
}

// Ends reception for one exchange and discards what it gathered. The generation is compared first,
// so a late call cannot wipe the state of a newer exchange. It takes impl.mutex itself, so the
// caller must not hold it.
void disarm(WindowsBleGattSessionImpl& impl, std::uint64_t generation) {
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (impl.currentGeneration != generation) return;
    impl.currentGeneration = 0;
    impl.armedGeneration = 0;
    impl.complete = false;
    impl.receiveBuffer.clear();
}

}  // namespace

platform::BleGattBackend* bleGattBackend() {
    const BackendOverride& o = backendOverride();
    return o.set ? o.backend : platform::platformBleGattBackend();
}

// Saves both the pointer and the flag of the override in force, so nested scopes work as long as
// they end in reverse order. The override is shared by the whole process and has no lock.
ScopedBleGattBackend::ScopedBleGattBackend(platform::BleGattBackend* backend)
    : previous_(backendOverride().backend), previousSet_(backendOverride().set) {
    backendOverride().backend = backend;
    backendOverride().set = true;
}

ScopedBleGattBackend::~ScopedBleGattBackend() {
    backendOverride().backend = previous_;
    backendOverride().set = previousSet_;
}

bool checkBleDeviceConfigured(const std::string& deviceText, std::string& error) {
    const bool blank = std::all_of(deviceText.begin(), deviceText.end(),
                                   [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    if (blank) {
        error = kBleNotPairedText;
        return false;
    }
    error.clear();
    return true;
}

// Accepts either the device name, ignoring ASCII case and outer blanks, or the address in whatever
// punctuation the user typed: "AA-BB-CC-11-22-33" and "aa:bb:cc:11:22:33" both reduce to
// aabbcc112233. The whole digit string must agree, so part of an address does not match.
bool matchesBleDevice(const std::string& deviceText, const std::string& name, const std::string& addressText) {
    std::size_t begin = 0;
    std::size_t end = deviceText.size();
    while (begin < end && isCSpace(deviceText[begin])) ++begin;
    while (end > begin && isCSpace(deviceText[end - 1])) --end;
    const std::string trimmed = deviceText.substr(begin, end - begin);
    if (lowerAscii(trimmed) == lowerAscii(name)) return true;
    const std::string digits = hexDigitsLower(trimmed);
    // Without the empty check, a text with no hex digits would match a candidate whose address
    // could not be read, as both sides would be empty.
    return !digits.empty() && digits == hexDigitsLower(addressText);
}

std::string formatBleAddress(std::uint64_t address) {
    static const char* const kHex = "0123456789abcdef";
    std::string text;
    // Walks the low 48 bits from the highest byte down, so 0x001122AABBCC becomes
    // "00:11:22:aa:bb:cc". Leading zero bytes are kept and anything above bit 47 is ignored.
    for (int shift = 40; shift >= 0; shift -= 8) {
        const auto b = static_cast<unsigned>((address >> shift) & 0xFF);
        if (!text.empty()) text += ':';
        text += kHex[b >> 4];
        text += kHex[b & 0xF];
    }
    return text;
}

std::string guidText(const platform::BleUuid& u) {
    // The text takes 36 characters and a terminating zero, which fits in 40.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(u.data1), static_cast<unsigned>(u.data2), static_cast<unsigned>(u.data3),
                  u.data4[0], u.data4[1], u.data4[2], u.data4[3], u.data4[4], u.data4[5], u.data4[6], u.data4[7]);
    return normalizeGuidText(buffer);
}

// Drops blanks, tabs and braces and lowers the case, but keeps the hyphens, so "{D839FC3C-84DD}"
// becomes "d839fc3c-84dd". The profile constants are already in this form and can be compared
// directly.
std::string normalizeGuidText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '{' || c == '}') continue;
        out += lowerAscii(c);
    }
    return out;
}

bool guidTextStartsWith(const std::string& text, const std::string& prefix) {
    const std::string p = normalizeGuidText(prefix);
    // An empty prefix is refused here because starts_with would accept it for every text.
    return !p.empty() && normalizeGuidText(text).starts_with(p);
}

std::string hexDigitsLower(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const char l = lowerAscii(c);
        if ((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f')) out += l;
    }
    return out;
}

// Cuts the request into pieces of at most 19 bytes, in order. A request of 400 bytes gives 21 full
// chunks and one of a single byte; an empty request gives none, so nothing is written.
std::vector<BleWriteChunk> splitBleWriteChunks(const BleGattExchangeOptions& options) {
    std::vector<BleWriteChunk> chunks;
    const std::vector<std::uint8_t>& tx = options.txBytes;
    for (std::size_t at = 0; at < tx.size(); at += kBleChunkBytes) {
        const std::size_t n = std::min<std::size_t>(kBleChunkBytes, tx.size() - at);
        BleWriteChunk chunk;
        chunk.bytes.assign(tx.begin() + static_cast<std::ptrdiff_t>(at),
                           tx.begin() + static_cast<std::ptrdiff_t>(at + n));
        // chunks.size() is the count before this one is added, hence the + 1: the 20th, 40th and
        // so on are written with response, the rest without. A request of up to 361 bytes has no
        // such chunk.
        chunk.withResponse = (chunks.size() + 1) % kBleChunksPerResponse == 0;
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

bool ensureBleDeviceAwake(WindowsBleGattSessionImpl& impl, std::string& error) {
    BleCall raised;
    const bool awake = ensureAwake(impl, error, raised);
    // A raised call may carry no text, which would leave the caller with a failure and an empty
    // reason.
    if (!awake && raised.raised && error.empty()) error = "BLE POWER characteristic read failed";
    return awake;
}

void onBleReadValueChanged(WindowsBleGattSessionImpl& impl, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(impl.mutex);
    // Bytes count only while the current generation is armed. During the write armedGeneration is
    // 0, and after disarm both are 0, so in either case the notification is dropped.
    if (impl.receiving && impl.currentGeneration != 0 && impl.currentGeneration == impl.armedGeneration) {
        std::vector<std::uint8_t>& buffer = impl.receiveBuffer;
        // The max with 0 keeps a negative limit from turning into a huge size_t.
        const std::size_t limit = static_cast<std::size_t>(std::max(impl.maxResponseBytes, 0));
        if (buffer.size() < limit) {
            // Takes only what still fits: with a limit of 512 and 500 bytes held, a notification
            // of 19 bytes adds 12. The rest is lost, yet the predicate below is still asked about
            // the full buffer.
            const std::size_t n = std::min(bytes.size(), limit - buffer.size());
            buffer.insert(buffer.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        }
        // The predicate runs with impl.mutex held on the platform's thread, so it must be quick
        // and must not call back into the session.
        if (impl.completionPredicate && impl.completionPredicate(buffer)) impl.complete = true;
    }
    impl.condition.notify_all();
}

namespace {

// The paired device the settings name, opened into the session; false (r
// says why) when none matches or it cannot be opened.
bool openPairedDevice(platform::BleGattBackend& backend, std::int64_t start, BleGattSession& session,
                      const std::string& deviceText, BleGattExchangeResult& r) {
    std::vector<platform::BlePairedDevice> paired;
    BleCall call = backend.pairedDevices(paired);
    if (call.raised) {
        raisedInOpen(r, call);
        return false;
    }
    bool matched = false;
    std::string matchedId;
    for (const platform::BlePairedDevice& candidate : paired) {
        std::unique_ptr<platform::BleDevice> device;
        std::string addressText;
        // Each candidate is opened just to learn its address. A failure here does not end the
        // search, since the candidate can still match by name with an empty addressText.
        const BleCall created = backend.openDevice(candidate.id, device);
        if (created.raised) {
            device.reset();
        } else if (device) {
            std::uint64_t address = 0;
            if (device->address(address).raised) {
                device.reset();
            } else {
                addressText = formatBleAddress(address);
            }
        }
        if (!matchesBleDevice(deviceText, candidate.name, addressText)) continue;
        matched = true;
        matchedId = candidate.id;
        if (!session.impl) session.impl = std::make_unique<WindowsBleGattSessionImpl>();
        // The pointer may be null here, when the match was by name and the device could not be
        // opened or its address not read.
        session.impl->device = std::move(device);
        break;
    }
    if (!matched) {
        r.notFound = true;
        r.message = kBleNotPairedText;
        r.elapsedMs = elapsedSince(backend, start);
        return false;
    }
    WindowsBleGattSessionImpl& impl = *session.impl;
    impl.backend = &backend;
    if (!impl.device) {
        // Second attempt for a device matched by name alone. This time a failure is reported to
        // the caller instead of being passed over.
        call = backend.openDevice(matchedId, impl.device);
        if (call.raised) {
            raisedInOpen(r, call);
            return false;
        }
        if (!impl.device) {
            r.notFound = true;
            r.message = kBleNotPairedText;
            return false;
        }
    }
    return true;
}

// The device's DATECS service.
bool findDatecsService(WindowsBleGattSessionImpl& impl, BleGattExchangeResult& r) {
    std::vector<std::shared_ptr<platform::BleGattService>> services;
    const BleCall call = impl.device->services(services);
    if (call.raised) {
        raisedInOpen(r, call);
        return false;
    }
    if (call.status != 0) {
        r.errorCode = static_cast<std::uint32_t>(call.status);
        r.message = "BLE GATT service discovery failed";
        return false;
    }
    std::shared_ptr<platform::BleGattService> service;
    for (const auto& s : services) {
        // Only the start of the UUID is compared, so the last group may differ between devices.
        // The first service that fits is taken.
        if (s && guidTextStartsWith(guidText(s->uuid()), kDatecsBleServicePrefix)) {
            service = s;
            break;
        }
    }
    if (!service) {
        r.message = "DATECS BLE GATT service was not found on the paired device";
        return false;
    }
    impl.service = service;
    return true;
}

// The service's POWER, WAKE, READ and WRITE characteristics, all four.
bool findDatecsCharacteristics(WindowsBleGattSessionImpl& impl, BleGattExchangeResult& r) {
    std::vector<std::shared_ptr<platform::BleGattCharacteristic>> characteristics;
    const BleCall call = impl.service->characteristics(characteristics);
    if (call.raised) {
        raisedInOpen(r, call);
        return false;
    }
    if (call.status != 0) {
        r.errorCode = static_cast<std::uint32_t>(call.status);
        r.message = "BLE GATT characteristic discovery failed";
        return false;
    }
    unhookNotify(impl);  // the READ slot may change below
    // All four slots are emptied so that characteristics left from an earlier failed open cannot
    // satisfy the check below.
    impl.power.reset();
    impl.wake.reset();
    impl.read.reset();
    impl.write.reset();
    for (const auto& c : characteristics) {
        if (!c) continue;
        const std::string id = guidText(c->uuid());
        if (id == kDatecsBlePowerUuid) impl.power = c;
        if (id == kDatecsBleWakeUuid) impl.wake = c;
        if (id == kDatecsBleReadUuid) impl.read = c;
        if (id == kDatecsBleWriteUuid) impl.write = c;
    }
    if (!impl.power || !impl.wake || !impl.read || !impl.write) {
        r.message = "DATECS BLE GATT characteristics POWER/WAKE/READ/WRITE were not all found";
        return false;
    }
    return true;
}

// READ's notifications on, and the register awake.
bool startNotificationsAndWake(WindowsBleGattSessionImpl& impl, BleGattExchangeResult& r) {
    // The handler is attached before notifications are switched on, so none can arrive without a
    // receiver. If a later step fails the handler stays attached, until close() or the next open's
    // characteristic lookup removes it.
    BleCall call = hookNotify(impl);
    if (call.raised) {
        raisedInOpen(r, call);
        return false;
    }
    call = impl.read->enableNotifications();
    if (call.raised) {
        raisedInOpen(r, call);
        return false;
    }
    if (call.status != 0) {
        r.message = "BLE READ notifications could not be enabled";
        return false;
    }
    std::string error;
    BleCall raised;
    if (!ensureAwake(impl, error, raised)) {
        if (raised.raised) {
            raisedInOpen(r, raised);
        } else {
            r.message = error;
        }
        return false;
    }
    return true;
}

}  // namespace

BleGattExchangeResult openBleGattSession(BleGattSession& session, const std::string& deviceText) {
    BleGattExchangeResult r;
    r.target = deviceText;
    platform::BleGattBackend* backend = bleGattBackend();
    const std::int64_t start = backend ? backend->steadyMs() : 0;
    const auto elapsed = [&] { return backend ? elapsedSince(*backend, start) : 0u; };

    std::string error;
    if (!checkBleDeviceConfigured(deviceText, error)) {
        r.notFound = true;
        r.message = error;
        r.elapsedMs = elapsed();
        return r;
    }
    // An open session is reported as it stands, without comparing deviceText to the device it
    // holds. To reach a different register the caller closes it first.
    if (session.open) {
        r.ok = true;
        r.message = "BLE GATT session already open";
        return r;
    }
    if (backend == nullptr) {
        r.message = kBleUnavailableText;
        return r;
    }
    backend->enterApartment();
    if (!openPairedDevice(*backend, start, session, deviceText, r)) return r;
    WindowsBleGattSessionImpl& impl = *session.impl;
    // The order matters: characteristics come from the service just stored, and the handler and
    // the wake need those characteristics. The first failure stops the chain and leaves
    // session.open false.
    if (!findDatecsService(impl, r) || !findDatecsCharacteristics(impl, r) || !startNotificationsAndWake(impl, r)) {
        return r;
    }

    session.open = true;
    session.deviceText = deviceText;
    ++session.openCount;
    r.ok = true;
    r.message = "BLE GATT session opened";
    r.elapsedMs = elapsed();
    return r;
}

BleGattExchangeResult bleGattExchange(BleGattSession& session, const BleGattExchangeOptions& options) {
    BleGattExchangeResult r;
    r.target = session.deviceText;
    r.txBytes = options.txBytes;
    if (!session.open || !session.impl || !session.impl->backend) {
        r.message = "BLE GATT session is not open";
        return r;
    }
    WindowsBleGattSessionImpl& impl = *session.impl;
    platform::BleGattBackend& backend = *impl.backend;
    const std::int64_t start = backend.steadyMs();
    const auto raisedInExchange = [&](const BleCall& call) {
        r.errorCode = call.errorCode;
        r.message = call.errorText.empty() ? "BLE GATT exchange failed" : call.errorText;
    };

    std::string error;
    BleCall raised;
    // Checked for every exchange, since the register may have gone to sleep since the last one. It
    // comes before a generation is taken, so a failure here has no receive state to undo.
    if (!ensureAwake(impl, error, raised)) {
        if (raised.raised) {
            raisedInExchange(raised);
        } else {
            r.message = error;
        }
        r.elapsedMs = elapsedSince(backend, start);
        return r;
    }

    const std::int32_t t = options.responseTimeoutMs > 0 ? options.responseTimeoutMs : 1;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        impl.maxResponseBytes = options.maxResponseBytes > 0 ? options.maxResponseBytes : 1;
        impl.completionPredicate = options.completionPredicate;
        // Skips 0 when the counter wraps, because 0 means that no exchange is current.
        if (++impl.generationCounter == 0) impl.generationCounter = 1;
        generation = impl.currentGeneration = impl.generationCounter;
        impl.armedGeneration = 0;
        impl.receiveBuffer.clear();
        impl.complete = false;
    }

    const std::vector<BleWriteChunk> chunks = splitBleWriteChunks(options);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // Pauses 5 ms between chunks, not before the first or after the last.
        if (i > 0) backend.sleepMs(kBleChunkPauseMs);
        const BleCall written = impl.write->write(chunks[i].bytes, chunks[i].withResponse);
        if (written.raised || written.status != 0) {
            disarm(impl, generation);
            if (written.raised) {
                raisedInExchange(written);
            } else {
                r.message = "BLE WRITE characteristic write failed";
            }
            r.elapsedMs = elapsedSince(backend, start);
            return r;
        }
    }
    r.writeOk = true;
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        impl.receiving = true;
        // Reception opens only now, after the last chunk, so bytes that arrived during the write
        // are not in the buffer.
        impl.armedGeneration = impl.currentGeneration;
    }

    if (options.waitForResponse && options.completionPredicate != nullptr) {
        std::unique_lock<std::mutex> lock(impl.mutex);
        // The time limit starts after the write, so a long request does not shorten the wait for
        // its answer. A limit of 0 or less was raised to 1 ms above.
        const std::int64_t deadline = backend.steadyMs() + t;
        // The handler signals on every notification, complete or not, so each wakeup checks the
        // flag again and waits only for the time that is left.
        while (!impl.complete) {
            const std::int64_t left = deadline - backend.steadyMs();
            if (left <= 0) break;
            backend.waitForSignal(lock, impl.condition, static_cast<std::int32_t>(left));
        }
        if (!impl.complete) {
            // disarm locks the same mutex, which is not recursive, so keeping the lock here would
            // deadlock.
            lock.unlock();
            disarm(impl, generation);
            r.timedOut = true;
            r.message = "BLE DATECS exchange timed out";
            r.elapsedMs = elapsedSince(backend, start);
            return r;
        }
        // Copied with the lock still held, because the generation stays armed and a further
        // notification could change the buffer meanwhile.
        r.rxBytes = impl.receiveBuffer;
        r.complete = true;
        r.answerReceived = true;
        r.message = "BLE DATECS exchange completed";
    } else {
        r.answerReceived = true;
        r.message = "BLE DATECS write completed";
    }
    ++session.exchangeCount;
    r.elapsedMs = elapsedSince(backend, start);
    return r;
}

void BleGattSession::close() {
    if (impl) {
        // The handler goes first, while impl.read and the impl it points to still exist.
        unhookNotify(*impl);
        bool stop = false;
        if (impl->service) stop = impl->service->close().raised;
        // The device is closed after its service, and only if closing the service did not raise;
        // impl.reset() drops the objects in both cases.
        if (!stop && impl->device) impl->device->close();
        impl.reset();
    }
    // Counts only sessions that were fully open, so releasing a half-open one leaves closeCount
    // unchanged.
    if (open) ++closeCount;
    open = false;
}

}  // namespace zlv::device::datecs
