#pragma once
// The tray menu's About box: product, description and version.

#include <string>
#include <string_view>

#include "ui/message_box_spec.h"

namespace zlv::shell {

struct AboutInfo {
    std::u16string productName;
    std::u16string description;
    std::u16string versionLine;
    std::u16string closingLine;
};

// The version text the box shows: the program version, two blanks and the
// build stamp.
std::string aboutVersionText(std::string_view version, std::string_view buildStamp);

AboutInfo buildAboutInfo(std::string_view language, std::string_view versionText);
// Product, description and version one per line, a blank line, the closing line.
std::u16string joinAboutInfoText(const AboutInfo& info);
// An OK box titled "About" with the product header band.
ui::MessageBoxSpec aboutBoxSpec(std::string_view language, std::string_view versionText);

}  // namespace zlv::shell
