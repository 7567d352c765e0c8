#pragma once
// The register's valVat values as the operator reads them, and the DP-05L
// model test that decides whether those values map to groups A to G.

#include <string>
#include <string_view>
#include <vector>

#include "core/checks/device_parameters.h"

namespace zlv::core {

// trimAsciiWhitespace of the model is exactly "DP-05L".
bool isDp05lModel(std::string_view model);
// One line per rate ("20%"), then the disabled-group count and "no VAT",
// joined by CR LF; empty when no valVat answer qualified.
std::u16string formatVatGroupsSummary(const std::vector<DeviceParameterAnswer>& answers, std::string_view language);

}  // namespace zlv::core
