#pragma once
// Page 3, Testing, laid out: the layout of the service console (status,
// cards, report buttons, sale form, test receipt, exchange log with the
// last check's result), its hit test, and the bridge between the nine
// sale-form fields and the console model. The page controller and what its
// commands run are in testing_page_controller.h.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/service/service_console_view.h"
#include "core/settings_window/settings_window_model.h"
#include "core/settings_window/testing_page.h"

namespace zlv::settingswin {

TestingPageLayout layoutTestingPage(const RectF& content, const app::ServiceConsoleView& view, float scroll,
                                    const SettingsTextMeasurer& measure);

bool isTestingActionControl(std::int32_t id);  // 22..24, 26..31
bool isTestingSaleField(std::int32_t id);      // 41..49
// The height of a test receipt line's title wrapped to `width`: 14 for one
// line, more where a long total wraps.
float receiptLineTitleHeight(std::u16string_view title, float width, const SettingsTextMeasurer& measurer);
// A line's smaller row under its title (quantity, price and total; its
// adjustment; its status): 12 DIP, or the height of its wrapped lines when
// it is wider than the panel (a large total); 0 for an empty text.
float receiptLineExtraHeight(std::u16string_view text, float width, const SettingsTextMeasurer& measurer);
// Whether the Testing page shows the control enabled (false for an id it does not hold).
bool testingPageControlEnabled(const TestingPageLayout& layout, std::int32_t id);
// The control id under a point of the page (DIP), or 0: an enabled control,
// or a register test's button whatever its state.
std::int32_t testingPageControlAt(const TestingPageLayout& layout, float x, float y);
void applyTestingSaleFieldText(app::ServiceConsoleModel& model, std::int32_t id, std::string_view utf8);
// Model to fields 47, 48, 49 (only when the texts differ).
void syncConsoleFieldA(SettingsWindowState& state);
void syncConsoleFieldB(SettingsWindowState& state);
void syncConsoleFieldC(SettingsWindowState& state);
app::ServiceConsoleInputs buildTestingPageTexts(const SettingsWindowState& state);
// The chosen item of a console list (50 VAT group, 51 unit, 52 and 53 the
// receipt correction's kind and mode, 55 and 56 the item adjustment's) goes
// into the console model, which the next layout copies the lists from.
void applyConsoleDropDown(SettingsWindowState& state, std::int32_t id);
void prependConsoleLogEntry(app::ServiceConsoleView& view, std::u16string text, app::ConsoleActivityKind kind);

// The refresh of the whole Testing page (inputs into the model, the view
// rebuilt, the check panel's entry, the layout with its scroll clamp).
void layoutCheckPanel(SettingsWindowModel& model);

}  // namespace zlv::settingswin
