// Whatever a register sends back: the bytes of one answer (the first byte
// chooses the command and the link) go through the whole single exchange and
// the identity read. Nothing may crash, and success keeps its promises: an
// exchange is ok only with a wrapped answer frame that belongs to the
// request, and an identity only with an eight-digit number.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "device/datecs/command_exchange.h"
#include "device/datecs/device_identity.h"
#include "device/datecs/device_io.h"

namespace dd = zlv::device::datecs;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// A connection that answers with the given bytes, in pieces of up to 7,
// then stays silent; its clock moves on by each read's limit.
class ScriptedConnection final : public zlv::platform::DeviceConnection {
public:
    ScriptedConnection(std::vector<std::uint8_t> answer, zlv::core::FixedClock& clock, bool tcp)
        : answer_(std::move(answer)), clock_(clock), tcp_(tcp) {}
    zlv::platform::LinkIoResult write(std::span<const std::uint8_t> bytes, std::int32_t) override {
        zlv::platform::LinkIoResult r;
        r.ok = true;
        r.bytes = static_cast<std::int32_t>(bytes.size());
        return r;
    }
    zlv::platform::LinkIoResult read(std::vector<std::uint8_t>& out, std::int32_t maxBytes,
                                     std::int32_t timeoutMs) override {
        zlv::platform::LinkIoResult r;
        clock_.advance(std::chrono::milliseconds(1));
        if (pos_ < answer_.size()) {
            const std::size_t n = std::min<std::size_t>({answer_.size() - pos_, 7, static_cast<std::size_t>(maxBytes)});
            out.insert(out.end(), answer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                       answer_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
            pos_ += n;
            r.ok = true;
            r.bytes = static_cast<std::int32_t>(n);
            return r;
        }
        clock_.advance(std::chrono::milliseconds(timeoutMs));
        r.timedOut = true;
        r.ok = !tcp_;
        r.errorCode = tcp_ ? zlv::platform::kWsaTimedOut : 0;
        return r;
    }
    void discardInput() override {}
    void close() override {}

private:
    std::vector<std::uint8_t> answer_;
    std::size_t pos_ = 0;
    zlv::core::FixedClock& clock_;
    bool tcp_;
};

class ScriptedLink final : public dd::DeviceLinkProvider {
public:
    std::vector<std::uint8_t> answer;
    zlv::core::FixedClock clockValue{zlv::core::utcInstant(2025, 1, 15, 10, 20, 30)};

    const zlv::core::Clock& clock() const override { return clockValue; }
    zlv::platform::LinkOpenResult openSerial(const std::string&, std::int32_t, std::int32_t, std::int32_t) override {
        return opened(false);
    }
    zlv::platform::LinkOpenResult openTcp(const std::string&, std::int32_t, std::int32_t, std::int32_t,
                                          std::int32_t) override {
        return opened(true);
    }
    bool startNetwork(std::uint32_t& code) override {
        code = 0;
        return true;
    }
    void stopNetwork() override {}
    std::string systemErrorText(std::uint32_t) override { return {}; }

private:
    zlv::platform::LinkOpenResult opened(bool tcp) {
        zlv::platform::LinkOpenResult r;
        r.stage = zlv::platform::LinkOpenStage::Opened;
        r.connection = std::make_unique<ScriptedConnection>(answer, clockValue, tcp);
        return r;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static ScriptedLink link;
    static dd::ScopedDeviceLinkProvider scope(link);
    const std::uint8_t choice = data[0];
    link.answer.assign(data + 1, data + size);
    dd::seedDatecsSequenceForTesting(choice % 8);  // the answer can match the request's SEQ

    zlv::core::AppConfig config;
    config.deviceManufacturer = "DATECS";
    config.connectionType = (choice & 0x40) ? zlv::core::ConnectionKind::TCP : zlv::core::ConnectionKind::COM;
    config.comPort = "COM7";
    config.logFolder = "/nonexistent-zelvane-fuzz/logs";
    if (choice & 0x80) {
        const dd::DatecsDeviceIdentity id = dd::readDatecsDeviceIdentity(config, 0);
        if (id.ok) check(dd::isEightDigitText(id.outDeviceNumber) && id.outDeviceNumber == id.fiscalNumber);
        (void)dd::formatDatecsDeviceInformation(id);
        return 0;
    }
    dd::DatecsCommandExchangeRequest request;
    request.settings = config;
    request.commandCode = (choice & 0x20) ? 62 : ((choice & 0x10) ? 76 : 74);
    request.checkClockDrift = true;
    const dd::DatecsCommandExchangeResult r = dd::exchangeDatecsCommand(request);
    if (r.ok) {
        check(r.parseOk && r.v1Response.isWrappedFrame && !r.receivedNak);
        check(dd::correlateDatecsResponse(request.commandCode, r.v1Request.frame.sequence, r.v1Response).matches);
        check(!r.statusFlags.commandRefused);
    }
    (void)dd::formatReadOnlyExchangeReport(r);
    return 0;
}
