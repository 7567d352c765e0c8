#pragma once
// What the executor takes from the device link: the process-wide device
// lock, the process-wide SEQ counter and the TCP host check.

#include <cstdint>
#include <mutex>
#include <string>

namespace zlv::core {

std::recursive_mutex& executionDeviceMutex();
// The sequence value the next frame is built with.
std::int32_t nextExecutionSequence();
// The frame built with this value was written: the next frame takes the next value.
void commitExecutionSequence(std::int32_t sequence);
bool executionTcpHostValid(const std::string& host, std::string& error);

}  // namespace zlv::core
