#pragma once
// The advertising lines editor that covers the Receipt appearance page.

#include <cstdint>

namespace zlv::settingswin {

struct AdvertisingEditorModel {
    std::int32_t focusedLine = -1;

    bool operator==(const AdvertisingEditorModel&) const = default;
};

}  // namespace zlv::settingswin
