/*
 * Builds the texts of the About box in three steps: the version text is put together, the catalog
 * texts are fetched for the language, and the lines are joined into the body of an OK box.
 */
#include "core/shell/about_box.h"

#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::shell {

std::string aboutVersionText(std::string_view version, std::string_view buildStamp) {
    std::string text(version);
    // Without a stamp the version stands alone, with no trailing blanks.
    if (!buildStamp.empty()) {
        text += "  ";
        text += buildStamp;
    }
    return text;
}

AboutInfo buildAboutInfo(std::string_view language, std::string_view versionText) {
    AboutInfo info;
    info.productName = u"Zelvane";
    info.description = ui::uiText(289, language);
    // The version arrives as UTF-8 and is widened to match the catalog texts.
    info.versionLine = ui::uiText(175, language) + u" " + core::widenUtf8(versionText);
    info.closingLine = ui::uiText(290, language);
    return info;
}

std::u16string joinAboutInfoText(const AboutInfo& info) {
    return info.productName + u"\n" + info.description + u"\n" + info.versionLine + u"\n\n" + info.closingLine;
}

ui::MessageBoxSpec aboutBoxSpec(std::string_view language, std::string_view versionText) {
    ui::MessageBoxSpec spec = ui::makeOkBox(
        ui::uiText(222, language), joinAboutInfoText(buildAboutInfo(language, versionText)), ui::uiText(543, language));
    spec.brandHeader = true;
    return spec;
}

}  // namespace zlv::shell
