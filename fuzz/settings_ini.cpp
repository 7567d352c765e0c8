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
    // with another password of the same kind (empty, with a control
    // character, the register's form of 1 to 8 digits, or another text)
    // give the same messages.
    const std::string& password = settings.datecsOperatorPassword;
    const bool digitsForm =
        !password.empty() && password.size() <= 8 && password.find_first_not_of("0123456789") == std::string::npos;
    zc::AppSettings other = settings;
    if (password.empty()) {
        other.datecsOperatorPassword.clear();
    } else if (zc::operatorPasswordHasControlCharacter(password)) {
        other.datecsOperatorPassword = password == "\t" ? "\x01" : "\t";
    } else if (digitsForm) {
        other.datecsOperatorPassword = password == "2468" ? "1357" : "2468";
    } else {
        other.datecsOperatorPassword = password == "Zq9" ? "Qz8" : "Zq9";
    }
    check(zc::validateAppSettings(settings, {}) == zc::validateAppSettings(other, {}));
    return 0;
}
