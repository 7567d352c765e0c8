#pragma once
// Path text comparison by the file system's rules.

#include <string>

namespace zlv::platform {

// Ordinal comparison of two UTF-16 texts with case ignored, as the Windows
// file system compares names (simple case folding, code unit by code unit;
// no locale). Gives <0, 0 or >0.
int compareOrdinalIgnoreCase(const std::u16string& a, const std::u16string& b);

}  // namespace zlv::platform
