#pragma once
// The DATECS transport layer of the command-line tools: one object per
// connection type with a kind, a connection label and an exchange of one
// command. Job processing never goes through it.
//
// The TCP and Bluetooth LE transports keep their connection open between
// exchanges (opened at the first one). Each of their exchanges holds
// deviceIoMutex and takes its SEQ from the process-wide counter, like every
// other frame sent to the register: a fixed SEQ would make the register
// answer a second frame from memory without running it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/config/device_link_names.h"
#include "device/datecs/ble_gatt_session.h"
#include "device/datecs/exchange_records.h"
#include "device/datecs/tcp_session.h"

namespace zlv::device::datecs {

class DatecsTransport {
public:
    virtual ~DatecsTransport() = default;
    virtual DatecsTransportConnectionType kind() const = 0;
    virtual std::string name() const = 0;
    virtual DatecsTransportResult exchange(const DatecsTransportRequest& request) = 0;
};

class DisabledDatecsTransport final : public DatecsTransport {
public:
    DatecsTransportConnectionType kind() const override { return DatecsTransportConnectionType::Disabled; }
    std::string name() const override { return "Disabled transport"; }
    DatecsTransportResult exchange(const DatecsTransportRequest& request) override;
};

// Touches no device: frames the request in the simplified framing and
// answers "0OK" for any command that frames.
class FakeDatecsTransport final : public DatecsTransport {
public:
    DatecsTransportConnectionType kind() const override { return DatecsTransportConnectionType::Fake; }
    std::string name() const override { return "Fake offline transport"; }
    DatecsTransportResult exchange(const DatecsTransportRequest& request) override;
};

class NotImplementedDatecsTransport final : public DatecsTransport {
public:
    NotImplementedDatecsTransport(DatecsTransportConnectionType type, core::AppConfig config)
        : type_(type), config_(std::move(config)) {}
    DatecsTransportConnectionType kind() const override { return type_; }
    std::string name() const override;
    DatecsTransportResult exchange(const DatecsTransportRequest& request) override;

private:
    DatecsTransportConnectionType type_;
    core::AppConfig config_;
};

class TcpDatecsTransport final : public DatecsTransport {
public:
    explicit TcpDatecsTransport(core::AppConfig config) : config_(std::move(config)) {}
    ~TcpDatecsTransport() override;
    DatecsTransportConnectionType kind() const override { return DatecsTransportConnectionType::TCP; }
    std::string name() const override { return tcpEndpointLabel(config_.tcpHost, config_.tcpPort); }
    DatecsTransportResult exchange(const DatecsTransportRequest& request) override;
    const TcpSession& session() const { return session_; }

private:
    core::AppConfig config_;
    TcpSession session_;
};

// The comPort setting names the paired register (its name or address).
class BleDatecsTransport final : public DatecsTransport {
public:
    explicit BleDatecsTransport(core::AppConfig config) : config_(std::move(config)) {}
    ~BleDatecsTransport() override { session_.close(); }
    DatecsTransportConnectionType kind() const override { return DatecsTransportConnectionType::BLE; }
    std::string name() const override { return config_.comPort; }
    DatecsTransportResult exchange(const DatecsTransportRequest& request) override;
    const BleGattSession& session() const { return session_; }

private:
    core::AppConfig config_;
    BleGattSession session_;
};

// The fake flag gives the fake transport whatever the settings; otherwise
// connection kind BLE the Bluetooth LE one, TCP the TCP one, COM the
// not-implemented one of kind COM, anything else the disabled one.
std::unique_ptr<DatecsTransport> makeDatecsTransport(const core::AppConfig& config, bool fake);

// The request in the simplified framing with sequence 0 (payloadBytes when
// they frame, else payloadText), for logging what a fake exchange sent;
// empty when neither frames.
std::vector<std::uint8_t> buildSimplifiedRequestBytes(const DatecsTransportRequest& request);

// The answer of a TCP or Bluetooth LE exchange as a transport result.
// expectedSequence is the SEQ byte of the request frame.
DatecsTransportResult mapTcpExchangeOutcome(const TcpSessionReport& report, std::int32_t commandCode,
                                            std::uint8_t expectedSequence);
DatecsTransportResult mapBleExchangeOutcome(const BleGattExchangeResult& result, std::int32_t commandCode,
                                            std::uint8_t expectedSequence);

}  // namespace zlv::device::datecs
