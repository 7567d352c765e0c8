/*
 * Hands out the version text that the build supplies as a macro.
 */
#include "core/util/product_version.h"

namespace zlv::core {

std::string_view productVersionText() { return ZLV_VERSION_TEXT; }

}  // namespace zlv::core
