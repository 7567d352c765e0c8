#pragma once
// The COM port list of the Cash register page: what the discovery worker
// hands the window (one entry per port name, present devices only) and
// the drop-down's item texts and port names built from it, with the
// configured port always among them ("— absent" when Windows does not
// report it).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "device/datecs/com_ports.h"

namespace zlv::settingswin {

using device::datecs::ComPortEntry;
using device::datecs::ComPortKind;

// What the discovery worker posts (WM_APP+40): its request's generation and
// the ports found.
struct ComPortListMessage {
    std::int32_t generation = 0;
    std::vector<ComPortEntry> entries;
};

// The drop-down 58: item texts, the port name behind each item, selection.
struct ComPortDropDown {
    std::vector<std::u16string> items;
    std::vector<std::string> portNames;
    std::int32_t selectedIndex = -1;
};

// Keeps the first entry of every port name (names compared without regard
// to ASCII case), in order.
void dropDuplicatePorts(std::vector<ComPortEntry>& entries);

// The present ports of the machine, duplicates dropped, in display order.
// Slow (device enumeration): the worker runs it, never the GUI thread.
std::vector<ComPortEntry> discoverWindowComPorts();

// "USB" (564), "Bluetooth" (563), "onboard" (565) in the language.
std::string comPortKindText(ComPortKind kind, std::string_view language);

// The drop-down from entries (consumed) and the name to select: sorted, the
// configured port appended as absent when not listed and selected; an empty
// name selects nothing (−1 with items, 0 for an empty list).
ComPortDropDown buildComPortDropDown(std::vector<ComPortEntry> entries, std::string_view selectName,
                                     std::string_view language);

// The port name of the selected item; empty when nothing valid is selected.
std::string selectedComPortName(const ComPortDropDown& list);

// Whether a WM_APP+40 message is still wanted: the window is open and the
// generation is the newest one started.
bool acceptComPortList(bool closing, std::int32_t currentGeneration, const ComPortListMessage& message);

// The worker's whole task, with the list and post steps as seams: it lists,
// drops duplicates, sorts and hands the message to post; when post refuses
// (the window is gone) the message is dropped here.
void runComPortDiscovery(std::int32_t generation, const std::function<std::vector<ComPortEntry>()>& list,
                         const std::function<bool(ComPortListMessage*)>& post);

}  // namespace zlv::settingswin
