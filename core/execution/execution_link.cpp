/*
 * Offers the host check and a transport whose open refuses with a fixed message. No byte leaves
 * through that transport: open returns false and exchange hands back an empty report without
 * looking at its arguments.
 */
#include "core/execution/execution_link.h"

#include <memory>

#include "core/execution/execution_transport.h"

namespace zlv::core {

// Stand-ins until the device link lands.
bool executionTcpHostValid(const std::string& host, std::string& error) {
    // Only the empty text is refused. error is written on that path alone, so go by the return
    // value, not by the text.
    if (host.empty()) {
        error = "tcp host is empty";
        return false;
    }
    return true;
}

namespace {
class UnavailableTransport final : public ExecutionTransport {
public:
    bool open(ExecutionExchangeReport& report) override {
        // A refused attempt counts too, while closeCount stays 0 because nothing was opened.
        ++opens_;
        report.message = "device link not available in this build";
        return false;
    }
    ExecutionExchangeReport exchange(const std::vector<std::uint8_t>&, std::int32_t) override { return {}; }
    void close() override {}
    std::int32_t openCount() const override { return opens_; }
    std::int32_t closeCount() const override { return 0; }
    void pause(std::int32_t) override {}

private:
    std::int32_t opens_ = 0;
};
}  // namespace

std::unique_ptr<ExecutionTransport> makeExecutionTransport(const AppConfig&) {
    return std::make_unique<UnavailableTransport>();
}

}  // namespace zlv::core
