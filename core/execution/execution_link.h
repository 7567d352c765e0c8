#pragma once
// What the executor takes from the device link: the process-wide device
// lock, the process-wide SEQ counter and the TCP host check.

#include <cstdint>
#include <mutex>
#include <string>

namespace zlv::core {

bool executionTcpHostValid(const std::string& host, std::string& error);

}  // namespace zlv::core
