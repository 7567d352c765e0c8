// The settings file is edited by hand: any text must load without a crash,
// whatever record it gives must survive being written and read again, and
// no validation message may depend on the operator password.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_settings.h"
#include "core/config/settings_validation.h"

namespace zc = zlv::core;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> messages;
    const zc::AppSettings settings = zc::parseAppSettingsText(bytes, messages);
    check(settings.advertisingTextLines.size() >= 10);
    check(settings.printColumns >= 20 && settings.printColumns <= 80);
    check(settings.startPaused == !settings.startProcessingOnLaunch);

    const std::string text = zc::formatAppSettingsFile(settings);
    // Values that were not UTF-8 and could not be converted stay as bytes;
    // only a well-formed file is read back unchanged.
    if (zc::iniTextToUtf8(text) == text) {
        std::vector<std::string> again;
        const zc::AppSettings back = zc::parseAppSettingsText(text, again);
        // The only message a written file gives is the refusal of a password
        // that holds a control character.
        const bool badPassword = zc::operatorPasswordHasControlCharacter(settings.datecsOperatorPassword);
        check(again.size() == (badPassword ? 1u : 0u));
        if (badPassword) check(again[0] == zc::kOperatorPasswordControlMessage);
        check(back == settings);
    }

    // No validation message is built from the password: the same settings
    // with another password of the same kind (with or without a control
    // character) give the same messages.
    zc::AppSettings other = settings;
    other.datecsOperatorPassword =
        zc::operatorPasswordHasControlCharacter(settings.datecsOperatorPassword) ? "\t" : "Zq9";
    if (other.datecsOperatorPassword == settings.datecsOperatorPassword) other.datecsOperatorPassword = "Qz8";
    check(zc::validateAppSettings(settings, {}) == zc::validateAppSettings(other, {}));
    return 0;
}
