#pragma once
// The program's version text, as the build gives it.

#include <string_view>

namespace zlv::core {

std::string_view productVersionText();
// The build type the program reports in its log.
inline constexpr std::string_view kProductBuildType = "Release";

}  // namespace zlv::core
