// The page controllers of the settings window. Each page's own file
// provides a make...PageController function.
#include "core/settings_window/settings_window_model.h"
#include "core/settings_window/settings_page_controllers.h"

#include "core/settings_window/cash_register_page.h"
#include "core/settings_window/testing_page_controller.h"

namespace zlv::settingswin {

void installSettingsPages(SettingsWindowModel& model) {
    // --- page controllers (one line per page, in its own file) ---
    model.setPage(static_cast<std::int32_t>(SettingsPage::CashRegister), makeCashRegisterPageController());
    model.setPage(static_cast<std::int32_t>(SettingsPage::Testing), makeTestingPageController());
    model.setPage(static_cast<std::int32_t>(SettingsPage::Folders), makeFoldersPageController());
    model.setPage(static_cast<std::int32_t>(SettingsPage::ReceiptAppearance), makeReceiptPageController());
    model.setPage(static_cast<std::int32_t>(SettingsPage::Application), makeApplicationPageController());
    model.setConnectionHooks(makeCashRegisterConnectionHooks());
}

}  // namespace zlv::settingswin
