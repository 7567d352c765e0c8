#pragma once
// The executor the bridge worker calls for each queued device command: the
// operation of the command's kind, with the worker's copy of the settings.

#include "core/bridge/queued_command.h"

namespace zlv::app {

class ServiceCommandExecutor final : public IQueuedCommandExecutor {
public:
    QueuedDeviceCommandOutcome execute(const QueuedDeviceCommand& command, const core::AppSettings& settings,
                                       bool processingStopped) override;
};

}  // namespace zlv::app
