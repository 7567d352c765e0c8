#pragma once
// Whether a job puts cash into the drawer or takes it out.

#include <cstdint>

namespace zlv::core {

enum class CashOperation : std::int32_t {
    None = 0,
    CashIn = 1,
    CashOut = 2,
};

}  // namespace zlv::core
