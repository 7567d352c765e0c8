/*
 * Follows a COM port list from discovery to the drop-down. runComPortDiscovery calls a listing
 * function, sorts and deduplicates the result and hands a message to a post callback;
 * acceptComPortList decides whether that message still counts, and buildComPortDropDown turns the
 * entries into labels and a selection. A callback that returns true has taken ownership of the
 * message, while false leaves it with the worker.
 */
#include "core/settings_window/com_port_list.h"

#include <gtest/gtest.h>

#include <memory>

namespace zlv::settingswin {
namespace {

// By default the port has kind Other, which is labelled "(onboard)", and no friendly name.
ComPortEntry port(std::string name, ComPortKind kind = ComPortKind::Other, std::string friendly = {}) {
    ComPortEntry e;
    e.portName = std::move(name);
    e.displayName = std::move(friendly);
    e.kind = kind;
    return e;
}

TEST(ComPortList, SortsDeduplicatesAndLabels) {
    std::vector<ComPortEntry> listed = {
        port("COM10"),
        port("COM2", ComPortKind::BluetoothSerial, "Standard Serial over Bluetooth link (COM2)"),
        port("COM1"),
        port("com2"),
        port("COM5", ComPortKind::UsbSerial, "Silicon Labs CP210x USB to UART Bridge (COM5)"),
        port("COM3", ComPortKind::UsbSerial, "COM3")};
    std::unique_ptr<ComPortListMessage> posted;
    runComPortDiscovery(
        7, [&] { return listed; },
        [&](ComPortListMessage* m) {
            // Taking the pointer and returning true belong together: returning false after this
            // would make both sides free the message.
            posted.reset(m);
            return true;
        });
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->generation, 7);
    std::vector<std::string> names;
    for (const ComPortEntry& e : posted->entries) names.push_back(e.portName);
    // Ports are ordered by number, where plain text order would put COM10 before COM2. "com2"
    // counts as a duplicate of COM2 because case is ignored.
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM5", "COM10"}));
    EXPECT_EQ(posted->entries[1].kind, ComPortKind::BluetoothSerial);  // the first of the two COM2

    // The configured name is matched without regard to case or the trailing space, so "com5 "
    // selects COM5 at index 3.
    const ComPortDropDown list = buildComPortDropDown(std::move(posted->entries), "com5 ", "en");
    // A friendly name is shown only where it adds something: COM3's merely repeats the port,
    // COM2's generic Bluetooth text is dropped, and COM5's loses its "(COM5)" ending.
    EXPECT_EQ(list.items, (std::vector<std::u16string>{u"[COM1] (onboard)", u"[COM2] (Bluetooth)", u"[COM3] (USB)",
                                                       u"[COM5] Silicon Labs CP210x USB to UART Bridge (USB)",
                                                       u"[COM10] (onboard)"}));
    EXPECT_EQ(list.selectedIndex, 3);
    EXPECT_EQ(selectedComPortName(list), "COM5");
}

TEST(ComPortList, ConfiguredPortIsAlwaysThere) {
    struct Case {
        std::vector<ComPortEntry> entries;
        std::string configured;
        std::vector<std::u16string> items;
        std::int32_t selected;
    };
    // A configured COM port that was not found is appended after the sorted ones and selected, and
    // a bare "3" is read as COM3. LPT1 is not added, so nothing is selected (-1). With nothing
    // configured the index is -1 if there are ports and 0 if the list is empty.
    const std::vector<Case> cases = {
        {{}, "COM4", {u"[COM4] \u2014 absent"}, 0},
        {{}, "3", {u"[COM3] \u2014 absent"}, 0},
        {{port("COM9"), port("COM1")}, "COM4", {u"[COM1] (onboard)", u"[COM9] (onboard)", u"[COM4] \u2014 absent"}, 2},
        {{port("COM9"), port("COM1")}, "", {u"[COM1] (onboard)", u"[COM9] (onboard)"}, -1},
        {{}, "", {}, 0},
        {{port("COM1")}, "LPT1", {u"[COM1] (onboard)"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        const ComPortDropDown list = buildComPortDropDown(c.entries, c.configured, "en");
        EXPECT_EQ(list.items, c.items);
        EXPECT_EQ(list.selectedIndex, c.selected);
        // The two lists run in parallel: the selected index is used to look up the port name
        // behind a label.
        EXPECT_EQ(list.items.size(), list.portNames.size());
    }
    EXPECT_EQ(buildComPortDropDown({}, "COM4", "ro").items[0], u"[COM4] \u2014 indisponibil");
}

TEST(ComPortList, StaleAndLostMessages) {
    ComPortListMessage m;
    m.generation = 3;
    // The arguments are the closing flag, the current generation and the message; the generations
    // must be equal.
    EXPECT_TRUE(acceptComPortList(false, 3, m));
    EXPECT_FALSE(acceptComPortList(false, 4, m));  // a newer refresh
    EXPECT_FALSE(acceptComPortList(true, 3, m));   // the window is closing

    // A post that fails (window gone) leaves the message to the worker, which frees it
    // (the sanitizer build would report a leak otherwise); a throwing list posts an empty one.
    bool asked = false;
    runComPortDiscovery(
        1, [] { return std::vector<ComPortEntry>{port("COM1")}; },
        [&](ComPortListMessage*) {
            asked = true;
            return false;
        });
    EXPECT_TRUE(asked);
    std::unique_ptr<ComPortListMessage> posted;
    // The exception has to be caught inside the discovery, since one that escapes a thread
    // function ends the program. The empty message still tells the window that the refresh is
    // over.
    runComPortDiscovery(
        2, []() -> std::vector<ComPortEntry> { throw std::runtime_error("setupapi"); },
        [&](ComPortListMessage* mm) {
            posted.reset(mm);
            return true;
        });
    ASSERT_TRUE(posted);
    EXPECT_TRUE(posted->entries.empty());
}

}  // namespace
}  // namespace zlv::settingswin
