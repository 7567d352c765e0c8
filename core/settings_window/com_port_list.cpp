/*
 * Turns the serial ports found on the machine into drop-down items and reads the chosen port name
 * back. A worker fills a ComPortListMessage through runComPortDiscovery and posts it, and
 * acceptComPortList lets the window ignore a list that belongs to another request.
 * buildComPortDropDown fills two parallel vectors, item texts and port names, and
 * selectedComPortName applies the selected index to the second.
 */
#include "core/settings_window/com_port_list.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {

namespace dd = device::datecs;

void dropDuplicatePorts(std::vector<ComPortEntry>& entries) {
    std::vector<ComPortEntry> kept;
    kept.reserve(entries.size());
    for (ComPortEntry& e : entries) {
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const ComPortEntry& k) {
            return dd::equalsIgnoreCase(k.portName, e.portName);
        });
        // Kept entries are moved out of the old vector, so the search runs over kept and not over
        // entries already emptied.
        if (!seen) kept.push_back(std::move(e));
    }
    entries = std::move(kept);
}

std::vector<ComPortEntry> discoverWindowComPorts() {
    std::vector<ComPortEntry> entries = dd::listComPortEntries();
    // The survivor among duplicates is the first one enumerated, so this has to come before the
    // sort changes the order.
    dropDuplicatePorts(entries);
    std::sort(entries.begin(), entries.end(),
              [](const ComPortEntry& a, const ComPortEntry& b) { return dd::compareComPortNames(a, b); });
    return entries;
}

std::string comPortKindText(ComPortKind kind, std::string_view language) {
    const ui::UiTextId id = kind == ComPortKind::UsbSerial ? 564 : kind == ComPortKind::BluetoothSerial ? 563 : 565;
    return core::wideToUtf8(ui::uiText(id, language));
}

ComPortDropDown buildComPortDropDown(std::vector<ComPortEntry> entries, std::string_view selectName,
                                     std::string_view language) {
    const std::string absent = core::wideToUtf8(ui::uiText(566, language));
    dd::ComPortChoiceList choices = dd::buildComPortChoices(entries, std::string(selectName));
    ComPortDropDown list;
    for (const ComPortEntry& e : choices.entries) {
        const std::string kindLabel = e.present ? comPortKindText(e.kind, language) : std::string();
        list.items.push_back(core::utf8ToWide(
            dd::formatComPortChoiceLabel(e.portName, e.displayName, e.kind, e.present, kindLabel, absent)));
        list.portNames.push_back(e.portName);
    }
    list.selectedIndex = choices.selectedIndex;
    // On an empty list index 0 still reads back as an empty name, because selectedComPortName
    // tests 0 against a size of 0.
    if (list.selectedIndex < 0) list.selectedIndex = list.items.empty() ? 0 : -1;
    return list;
}

std::string selectedComPortName(const ComPortDropDown& list) {
    if (list.selectedIndex < 0 || static_cast<std::size_t>(list.selectedIndex) >= list.portNames.size()) return {};
    return list.portNames[static_cast<std::size_t>(list.selectedIndex)];
}

bool acceptComPortList(bool closing, std::int32_t currentGeneration, const ComPortListMessage& message) {
    return !closing && message.generation == currentGeneration;
}

void runComPortDiscovery(std::int32_t generation, const std::function<std::vector<ComPortEntry>()>& list,
                         const std::function<bool(ComPortListMessage*)>& post) {
    auto message = std::make_unique<ComPortListMessage>();
    message->generation = generation;
    try {
        if (list) message->entries = list();
    } catch (...) {
        message->entries.clear();  // a failed enumeration lists nothing
    }
    dropDuplicatePorts(message->entries);
    std::sort(message->entries.begin(), message->entries.end(),
              [](const ComPortEntry& a, const ComPortEntry& b) { return dd::compareComPortNames(a, b); });
    // A true answer means the receiver owns the raw pointer and may already have deleted it;
    // release gives up ownership without touching the object. On false, or without a post
    // function, the unique_ptr frees the message.
    if (post && post(message.get())) message.release();
}

}  // namespace zlv::settingswin
