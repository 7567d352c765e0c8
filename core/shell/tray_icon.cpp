/*
 * Keeps the notification icon's record in step with what the shell has accepted. An update ends in
 * a modify or an add, and the added and versionApplied flags it leaves decide which call the next
 * update tries first. Icon group and tip text are worked out separately from the armed state.
 */
#include "core/shell/tray_icon.h"

#include "ui/text_catalog.h"

namespace zlv::shell {

std::int32_t trayIconGroup(bool armed, bool lightTaskbar) {
    if (armed) return lightTaskbar ? kIconRunningLight : kIconRunningDark;
    return lightTaskbar ? kIconStoppedLight : kIconStoppedDark;
}

std::u16string cutText(std::u16string_view text, std::size_t n) {
    if (text.size() <= n) return std::u16string(text);
    std::size_t end = n;
    // A high surrogate as the last kept unit would lose its partner, so the cut moves back by one:
    // with n = 127 and a pair at units 126 and 127, 126 units remain.
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
    return std::u16string(text.substr(0, end));
}

std::u16string trayTipText(bool armed, std::string_view language) {
    std::u16string tip = u"Zelvane \u2014 ";
    tip += ui::uiText(armed ? 224 : 225, language);
    return cutText(tip, kTrayTipMaxChars);
}

TrayUpdateResult TrayIcon::update(TrayShell* shell, bool forceAdd) {
    TrayUpdateResult result;
    if (!hasOwner || icon == 0 || shell == nullptr) {
        result.error = lastError;
        added = false;
        versionApplied = false;
        return result;
    }
    if (!forceAdd && added) {
        if (shell->modify(*this)) {
            lastError = 0;
            return {true, versionApplied, 0};
        }
        lastError = shell->lastError();
        added = false;
        versionApplied = false;
    }
    if (!shell->add(*this)) {
        lastError = shell->lastError();
        added = false;
        versionApplied = false;
        result.error = lastError;
        return result;
    }
    ++addCount;
    added = true;
    result.ok = true;
    // The icon counts as added even when version 4 is refused: ok stays true, and error carries
    // the reason.
    if (shell->setVersion4(*this)) {
        lastError = 0;
        versionApplied = true;
        result.versionApplied = true;
    } else {
        lastError = shell->lastError();
        versionApplied = false;
        result.error = lastError;
    }
    return result;
}

void TrayIcon::remove(TrayShell* shell) {
    if (added && hasOwner && shell != nullptr) {
        shell->remove(*this);
        added = false;
        versionApplied = false;
    }
    // Clearing the icon also makes a later update return early until one is loaded again.
    icon = 0;
}

}  // namespace zlv::shell
