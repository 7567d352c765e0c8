#include "platform/device_link.h"

namespace zlv::platform {

LinkOpenResult openSerialPort(const std::string&, std::int32_t, std::int32_t, std::int32_t) {
    LinkOpenResult r;
    r.stage = LinkOpenStage::Open;
    r.errorCode = 2;
    return r;
}

LinkOpenResult openTcpConnection(const std::string&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    LinkOpenResult r;
    r.stage = LinkOpenStage::Connect;
    r.errorCode = kWsaConnectionRefused;
    return r;
}

bool startNetwork(std::uint32_t& errorCode) {
    errorCode = 0;
    return true;
}

void stopNetwork() {}

std::string systemErrorText(std::uint32_t) { return {}; }

}  // namespace zlv::platform
