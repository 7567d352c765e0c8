// One read-only exchange (command 74) over TCP to the simulated register on
// loopback, with the register's processing time set to 0:
//   BM_TcpFrameRoundTrip       the bare round trip through the platform's
//                              socket layer: connect, send the frame, read
//                              until the answer is whole, close;
//   BM_ReadOnlyExchangeOverTcp the whole single exchange: validation,
//                              framing, the device lock and the SEQ counter,
//                              the session, parsing, correlation, status
//                              decode and the raw exchange log record.
// The difference is the time the system adds to one exchange.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/loopback_simulator.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_io.h"
#include "device/datecs/tcp_session.h"
#include "device/datecs/v1_frame.h"
#include "platform/device_link.h"

namespace {

namespace dd = zlv::device::datecs;

zlv::bench::LoopbackSimulator& simulator() {
    static zlv::bench::LoopbackSimulator s(0);  // no processing time of its own
    return s;
}

void BM_TcpFrameRoundTrip(benchmark::State& state) {
    zlv::bench::LoopbackSimulator& s = simulator();
    if (!s.started()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    std::uint32_t code = 0;
    zlv::platform::startNetwork(code);
    std::int32_t seq = 0;
    for (auto _ : state) {
        const auto frame = dd::buildDatecsV1Request(74, "", seq++ % dd::kDatecsSequenceValues).frame.rawFrame;
        auto open = zlv::platform::openTcpConnection("127.0.0.1", s.port(), 3000, 3000, 1000);
        if (!open.connection) {
            state.SkipWithError("connect failed");
            break;
        }
        const std::vector<std::uint8_t> rx = zlv::bench::roundTrip(*open.connection, frame);
        open.connection->close();
        benchmark::DoNotOptimize(rx.data());
    }
    zlv::platform::stopNetwork();
}
BENCHMARK(BM_TcpFrameRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_ReadOnlyExchangeOverTcp(benchmark::State& state) {
    zlv::bench::LoopbackSimulator& s = simulator();
    if (!s.started()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    const auto logs = std::filesystem::temp_directory_path() / "zelvane-bench-logs";
    dd::DatecsCommandExchangeRequest request;
    request.settings.deviceManufacturer = "DATECS";
    request.settings.connectionType = zlv::core::ConnectionKind::TCP;
    request.settings.tcpHost = "127.0.0.1";
    request.settings.tcpPort = s.port();
    request.settings.logFolder = logs.string();
    request.commandCode = 74;
    for (auto _ : state) {
        const auto r = dd::exchangeDatecsCommand(request);
        if (!r.ok) {
            state.SkipWithError(r.message.c_str());
            break;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(logs, ec);
}
BENCHMARK(BM_ReadOnlyExchangeOverTcp)->Unit(benchmark::kMicrosecond);

}  // namespace
