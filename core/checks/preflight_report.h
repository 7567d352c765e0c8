#pragma once
// The preflight safety report: the verdict, the blockers, the three checks
// and, when a receipt was not allowed, the operator recovery plan.

#include <string>

#include "core/checks/preflight.h"

namespace zlv::core {

std::string formatPreflightSafetyReport(const DatecsPreflightResult& result);

}  // namespace zlv::core
