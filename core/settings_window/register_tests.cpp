/*
 * Turns a Testing page button into a checked, confirmed and queued register request, and decides
 * when its outcome counts. A control id becomes a kind, and the kind selects the input check, the
 * payload, the texts and the message shown on failure. Both run functions follow one order: refuse
 * while busy, collect the screen, compare the tested endpoint, check and build, ask, collect
 * again, mark the key as awaited, submit. The awaited key and the in-progress flag live in the
 * window state; a refused submission clears them, otherwise they stay set when the function
 * returns.
 */
#include "core/settings_window/register_tests.h"

#include <utility>

#include "core/config/register_limits.h"
#include "core/planning/discounts.h"
#include "core/service/console_inputs.h"
#include "core/service/console_outcomes.h"
#include "core/service/testing_sell.h"
#include "core/settings_window/control_ids.h"
#include "core/util/money.h"
#include "core/util/text.h"

namespace zlv::settingswin {

using Kind = TestingOperationKind;

// The counter is created on the first call and lasts for the whole process. Register tests and
// test sales count separately, so a key text is unique only within its own counter.
RequestKeyCounter& registerTestKeys() {
    static RequestKeyCounter counter;
    return counter;
}

RequestKeyCounter& testSaleKeys() {
    static RequestKeyCounter counter;
    return counter;
}

// Each control byte is replaced one for one, so the length stays the same: "A", TAB, "B" becomes
// "A B".
std::string blankControlUnits(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The unsigned value matters for UTF-8: where char is signed, the bytes of a Cyrillic
        // letter would be negative, compare below 32 and be blanked.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) c = ' ';
    }
    return out;
}

std::optional<TestingOperationKind> registerTestKindForControl(std::int32_t controlId) {
    switch (controlId) {
        case ctl::kApplyCorrection: return Kind::SubtotalCorrection;
        case ctl::kOnReceipt: return Kind::PrintText;
        case ctl::kCloseReceipt: return Kind::CloseReceipt;
        case ctl::kVoidReceipt: return Kind::CancelReceipt;
        case ctl::kCashIn: return Kind::CashIn;
        case ctl::kCashOut: return Kind::CashOut;
        case ctl::kPayCash: return Kind::PayCash;
        case ctl::kPayCard: return Kind::PayCard;
        default: return std::nullopt;
    }
}

// OpenReceipt has no case of its own and is reached through the default, together with kinds that
// have no console operation here.
app::ConsoleOperation consoleOperationForTest(TestingOperationKind kind) {
    using Op = app::ConsoleOperation;
    switch (kind) {
        case Kind::PayCash: return Op::PayCash;
        case Kind::PayCard: return Op::PayCard;
        case Kind::CloseReceipt: return Op::CloseReceipt;
        case Kind::CancelReceipt: return Op::VoidReceipt;
        case Kind::PrintText: return Op::PrintText;
        case Kind::SubtotalCorrection: return Op::ApplyReceiptCorrection;
        case Kind::CashIn: return Op::CashIn;
        case Kind::CashOut: return Op::CashOut;
        default: return Op::OpenReceipt;
    }
}

ui::UiTextId registerTestDescriptionId(TestingOperationKind kind) {
    switch (kind) {
        case Kind::OpenReceipt: return 612;
        case Kind::PayCash: return 613;
        case Kind::PayCard: return 614;
        case Kind::CloseReceipt: return 615;
        case Kind::CancelReceipt: return 616;
        case Kind::PrintText: return 640;
        case Kind::SubtotalCorrection: return 641;
        case Kind::CashIn: return 642;
        case Kind::CashOut: return 643;
        default: return 620;
    }
}

// Closing and cancelling carry no input that could be wrong, so they have no text of their own and
// share 620 with the unsupported kinds.
ui::UiTextId registerTestInputProblemId(TestingOperationKind kind) {
    switch (kind) {
        case Kind::PayCash:
        case Kind::PayCard: return 609;
        case Kind::PrintText: return 385;
        case Kind::SubtotalCorrection: return 639;
        case Kind::CashIn:
        case Kind::CashOut: return 391;
        default: return 620;
    }
}

namespace {

// Canonical money of at least one hundredth and at most max.
std::optional<std::string> positiveMoney(std::string_view text, std::int64_t max) {
    // The text is normalized first and the limits are then compared in whole hundredths, which
    // avoids rounding. A zero amount gives 0 and is refused. The caller gets the normalized text,
    // not the number, because the request carries amounts as text.
    const auto normalized = app::normalizeMoneyText(text);
    if (!normalized) return std::nullopt;
    const auto cents = core::parseCents(*normalized);
    if (!cents || *cents < 1 || *cents > max) return std::nullopt;
    return normalized;
}

}  // namespace

// Fills only the key, the kind and the one payload that belongs to the kind. The settings and
// their tested mark are left for runRegisterTest, which adds them after the user has confirmed.
std::optional<QueuedTestingDirectRequest> buildRegisterTestRequest(TestingOperationKind kind,
                                                                   const app::ServiceConsoleModel& console,
                                                                   std::string key) {
    QueuedTestingDirectRequest r;
    r.requestId = std::move(key);
    r.testingKind = kind;
    switch (kind) {
        case Kind::PayCash:
        case Kind::PayCard: {
            const auto amount = positiveMoney(console.paymentAmountText, core::register_limits::kPaymentMax);
            if (!amount) return std::nullopt;
            r.paymentAmount = *amount;
            break;
        }
        case Kind::PrintText:
            if (console.receiptText.empty()) return std::nullopt;
            r.fiscalText = blankControlUnits(console.receiptText);
            break;
        case Kind::SubtotalCorrection: {
            const bool surcharge = console.receiptCorrectionKind == app::ReceiptCorrectionKind::Surcharge;
            const bool percent = console.receiptCorrectionValueType == app::AdjustmentValueType::Percent;
            // The two choices on the form, surcharge or discount and percent or amount, give one
            // register type, and that type judges whether the value is acceptable.
            const core::DatecsDiscountType type = core::makeDatecsDiscountType(surcharge, percent);
            const auto value = percent ? app::normalizeDecimalText(console.receiptCorrectionText)
                                       : app::normalizeMoneyText(console.receiptCorrectionText);
            if (!value || !type.acceptsValue(*value)) return std::nullopt;
            // The cap is in hundredths of money, so it is compared only with amounts; a percent
            // value is judged by acceptsValue alone.
            if (!percent && core::parseCents(*value).value_or(0) > core::register_limits::kSubtotalCorrectionMax) {
                return std::nullopt;
            }
            r.discountType = type.text;
            r.discountValue = *value;
            break;
        }
        case Kind::CashIn:
        case Kind::CashOut: {
            const auto amount = positiveMoney(console.cashAmountText, core::register_limits::kCashAmountMax);
            if (!amount) return std::nullopt;
            r.cashAmount = *amount;
            break;
        }
        case Kind::CloseReceipt:
        case Kind::CancelReceipt: break;
        // Any other kind, OpenReceipt included, yields no request, and runRegisterTest then
        // reports 620.
        default: return std::nullopt;
    }
    return r;
}

ui::MessageBoxSpec registerTestConfirmation(const QueuedTestingDirectRequest& request, std::string_view language) {
    const TestingOperationKind kind = request.testingKind;
    std::u16string text = ui::uiText(397, language) + u"\n\n" + ui::uiText(registerTestDescriptionId(kind), language);
    // Only payments show their amount in the box; cash in and cash out show just their
    // description.
    if ((kind == Kind::PayCash || kind == Kind::PayCard) && !request.paymentAmount.empty()) {
        text += u"\n" + core::utf8ToWide(request.paymentAmount);
    }
    return ui::makeYesNoBox(ui::uiText(611, language), std::move(text), ui::uiText(544, language),
                            ui::uiText(545, language));
}

ui::SettingsCheckMessage errorCheckMessage(std::u16string caption, std::u16string text) {
    ui::SettingsCheckMessage m;
    m.caption = std::move(caption);
    // The headline must be copied before the next line moves the text away, otherwise it would be
    // empty.
    m.headline = text;
    m.body = std::move(text);
    return m;
}

namespace {

// False when no endpoint has been checked, and also when the connection was edited after the
// check.
bool testedEndpointCovers(const SettingsWindowState& state, const core::AppConfig& edited) {
    return state.checkedEndpointConfig && sameEndpoint(*state.checkedEndpointConfig, edited);
}

// Combines the checked endpoint with the edited and the opening settings into what the worker will
// use. Without a checked endpoint there is nothing to combine and the callers block the test.
std::optional<core::AppConfig> workerSettings(TestingActionsHost& host, const SettingsWindowState& state) {
    if (!state.checkedEndpointConfig) return std::nullopt;
    app::TestedDeviceSettings tested;
    tested.settings = *state.checkedEndpointConfig;
    tested.tested = true;
    return app::testingSettingsForEndpoint(tested, host.editedConfig(), host.sourceConfig());
}

void showError(TestingActionsHost& host, ui::UiTextId titleId, ui::UiTextId textId) {
    const std::string lang = host.language();
    host.showCheckMessage(errorCheckMessage(ui::uiText(titleId, lang), ui::uiText(textId, lang)));
    host.layoutCheckPanel();
}

// Sets both marks that closeMustWait reads, then refreshes the window so that it shows the waiting
// state.
void markAwaited(TestingActionsHost& host, SettingsWindowState& state, const std::string& key) {
    state.consoleModel.saleInProgress = true;
    state.pendingSaleKey = key;
    host.layoutCheckPanel();
    host.relayoutAndRepaint();
}

void clearAwaited(SettingsWindowState& state) {
    state.consoleModel.saleInProgress = false;
    state.pendingSaleKey.clear();
}

bool confirmed(std::int32_t answer) { return answer == ui::kMessageBoxYes || answer == ui::kMessageBoxOk; }

// Collecting comes first so that editedConfig already holds what is on screen when the endpoint is
// compared.
void loadInputs(TestingActionsHost& host, SettingsWindowState& state) {
    host.collectSettings();
    state.consoleModel.loadInputs(host.testingPageTexts());
}

}  // namespace

// After this the connection has to be tested again before another test can pass the endpoint
// guard.
void showTestBlocked(TestingActionsHost& host, SettingsWindowState& state, ui::UiTextId titleId) {
    forgetTestedConnection(state);
    showError(host, titleId, 389);
}

void runRegisterTest(TestingActionsHost& host, SettingsWindowState& state, TestingOperationKind kind) {
    if (host.busy()) return;
    loadInputs(host, state);
    if (!testedEndpointCovers(state, host.editedConfig())) return showTestBlocked(host, state, 611);
    state.consoleModel.connected = true;

    const app::ConsoleInputCheck check = state.consoleModel.checkOperationInput(consoleOperationForTest(kind));
    if (!check.ok) return showError(host, 611, check.problemTextId.value_or(620));

    // A key is used up even if the build fails or the user declines, so gaps in the sequence are
    // normal.
    auto request = buildRegisterTestRequest(kind, state.consoleModel, registerTestKeys().next());
    if (!request) return showError(host, 611, registerTestInputProblemId(kind));

    if (!confirmed(host.ask(registerTestConfirmation(*request, host.language())))) return;

    // The settings are collected again because they may have changed while the box was open. The
    // payload is not rebuilt: what was confirmed is what is sent.
    host.collectSettings();
    const auto settings = workerSettings(host, state);
    if (!settings) return showTestBlocked(host, state, 611);
    request->settings = *settings;
    request->settingsTested = true;

    // Marked before submitting, so that the key is already known when the outcome arrives.
    markAwaited(host, state, request->requestId);
    const auto answer = host.submitTestingDirect(*request);
    if (!answer) {
        clearAwaited(state);
        return showError(host, 611, 620);
    }
    // Answers 2 and 3 mean no outcome will follow, so the wait has to end here or closing would
    // stay blocked. With 0 and 1 the marks remain.
    if (*answer == 2 || *answer == 3) {
        clearAwaited(state);
        return showError(host, 611, 394);
    }
}

// Runs the same steps as runRegisterTest with its own key counter, title 395 and the sale's own
// builder and confirmation.
void runRealFiscalSale(TestingActionsHost& host, SettingsWindowState& state) {
    if (host.busy()) return;
    loadInputs(host, state);
    if (!testedEndpointCovers(state, host.editedConfig())) return showTestBlocked(host, state, 395);
    state.consoleModel.connected = true;

    const app::ConsoleInputCheck check = state.consoleModel.checkOperationInput(app::ConsoleOperation::SellItem);
    if (!check.ok) return showError(host, 395, check.problemTextId.value_or(393));

    const core::AppConfig edited = host.editedConfig();
    auto request =
        app::buildTestingSellRequest(state.consoleModel, host.defaultDepartment(), testSaleKeys().next(), &edited);
    if (!request) return showError(host, 395, 393);
    // Cleaned before the question is asked, so the request being confirmed already holds the item
    // name that will be sent.
    request->itemName = blankControlUnits(request->itemName);

    if (!confirmed(host.ask(app::testingSellConfirmationText(*request, host.language())))) return;

    host.collectSettings();
    const auto settings = workerSettings(host, state);
    if (!settings) return showTestBlocked(host, state, 395);
    request->settings = *settings;
    request->settingsTested = true;

    markAwaited(host, state, request->requestId);
    const auto answer = host.submitTestingSell(*request);
    if (!answer) {
        clearAwaited(state);
        return showError(host, 395, 403);
    }
    if (*answer == 2 || *answer == 3) {
        clearAwaited(state);
        return showError(host, 395, 394);
    }
}

// With "7" awaited, a result keyed "7" is accepted and "6" is ignored.
bool acceptQueuedOutcome(std::string_view pendingSaleKey, std::string_view resultKey) {
    return pendingSaleKey.empty() || pendingSaleKey == resultKey;
}

bool closeMustWait(const app::ServiceConsoleModel& console, std::string_view pendingSaleKey) {
    return console.saleInProgress || !pendingSaleKey.empty();
}

}  // namespace zlv::settingswin
