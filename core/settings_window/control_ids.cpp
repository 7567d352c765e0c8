/*
 * Sorts control ids by fixed ranges and builds the text field list once, ascending, from the text
 * input test plus the read-only card.
 */
#include "core/settings_window/control_ids.h"

namespace zlv::settingswin {

bool isTextInputControl(std::int32_t id) {
    return (id >= 16 && id <= 21) || (id >= 41 && id <= 49) || (id >= 67 && id <= 72) || id == 76 || id == 77 ||
           id == 82 || id == 92 || (id >= 108 && id <= 117);
}

const std::vector<std::int32_t>& textFieldIds() {
    static const std::vector<std::int32_t> ids = [] {
        std::vector<std::int32_t> all;
        for (std::int32_t id = 1; id <= 217; ++id) {
            if (isTextInputControl(id) || id == ctl::kDeviceCard) all.push_back(id);
        }
        return all;
    }();
    return ids;
}

std::int32_t applicationSwitchIndex(std::int32_t id) {
    if (id >= 87 && id <= 91) return id - 87;
    // Id 92, a text field, splits the two runs, so 93 gives 93 - 88 = 5.
    if (id >= 93 && id <= 97) return id - 88;
    return -1;
}

}  // namespace zlv::settingswin
