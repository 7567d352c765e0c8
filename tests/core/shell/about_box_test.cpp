/*
 * Checks that version and build time are joined by two spaces, and that the joined string follows
 * the Romanian version label both in the about info and in the box text, just before the blank
 * line.
 */
#include "core/shell/about_box.h"

#include <gtest/gtest.h>

#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

TEST(AboutBox, RomanianTextAndHeaderBand) {
    const std::string version = aboutVersionText("0.4.8.2", "2026-09-30 20:41");
    EXPECT_EQ(version, "0.4.8.2  2026-09-30 20:41");
    const AboutInfo info = buildAboutInfo("ro", version);
    EXPECT_EQ(info.versionLine, u"Versiune 0.4.8.2  2026-09-30 20:41");
    const ui::MessageBoxSpec spec = aboutBoxSpec("ro", version);
    EXPECT_EQ(spec.title, ui::uiText(222, "ro"));
    EXPECT_TRUE(spec.brandHeader);
    EXPECT_EQ(spec.text, u"Zelvane\n" + ui::uiText(289, "ro") + u"\nVersiune 0.4.8.2  2026-09-30 20:41\n\n" +
                             ui::uiText(290, "ro"));
    // Stops here on a wrong count, before buttons[0] is read.
    ASSERT_EQ(spec.buttons.size(), 1u);
    EXPECT_EQ(spec.buttons[0].resultId, 1);
}

}  // namespace
}  // namespace zlv::shell
