/*
 * Returns ZLV_PRODUCT_VERSION_TEXT as a view, which owns no storage.
 */
#include "core/config/product_version.h"

namespace zlv::core {

std::string_view productVersionText() { return ZLV_PRODUCT_VERSION_TEXT; }

}  // namespace zlv::core
