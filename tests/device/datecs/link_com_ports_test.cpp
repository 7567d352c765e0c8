// COM port discovery over injected sources, the port ordering, name
// normalisation, the settings window's choices and labels, and the COM
// environment report.

#include <gtest/gtest.h>

#include "device/datecs/com_environment.h"
#include "device/datecs/com_ports.h"

namespace {

namespace dd = zlv::device::datecs;
using zlv::platform::ComPortSources;

// Both read flags are set and both lists exist, so a warning that appears with these sources comes
// from what the lists hold, not from a failed read.
ComPortSources windowsSources(std::vector<zlv::platform::ComPortMapValue> map, std::vector<std::string> names) {
    ComPortSources s;
    s.mapSource = dd::kSerialCommSource;
    s.mapReadable = true;
    s.mapValues = std::move(map);
    s.hasDeviceNames = true;
    s.deviceNamesReadable = true;
    s.deviceNames = std::move(names);
    return s;
}

// Flattens the ports to their names in order, so one comparison checks count, order, duplicates
// and spelling together.
std::vector<std::string> names(const std::vector<dd::ComPortInfo>& ports) {
    std::vector<std::string> out;
    for (const auto& p : ports) out.push_back(p.portName);
    return out;
}

// The registry map yields COM1 and com10; "COM" has no number and COM0 is out of range, so both
// are dropped. The device names add only COM3: COM1 is already known, LPT1 and C: are not COM
// ports, and the empty name stops the reading. Sorting by number then puts COM10 after COM3, where
// a text sort would put it before.
TEST(ComPortDiscovery, MergesBothSourcesRegistryFirstSortedByNumber) {
    const dd::ComPortDiscoveryResult r = dd::discoverComPortsFrom(windowsSources(
        {{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "com10"}, {"\\Device\\Bad", "COM"}, {"\\Device\\Z", "COM0"}},
        {"COM1", "COM3", "LPT1", "C:", "", "COM4"}));
    EXPECT_TRUE(r.ok);
    // Entries that are skipped, such as COM0 or LPT1, leave no warning behind.
    EXPECT_TRUE(r.warnings.empty());
    // COM4 follows the empty name that ends the MS-DOS list.
    ASSERT_EQ(names(r.ports), (std::vector<std::string>{"COM1", "COM3", "COM10"}));
    // COM1 is in both lists, and the registry entry wins with its source and its device path. Only
    // COM3, absent from the registry map, is credited to the device list.
    EXPECT_EQ(r.ports[0].source, dd::kSerialCommSource);
    EXPECT_EQ(r.ports[0].description, "\\Device\\Serial0 -> COM1");
    EXPECT_EQ(r.ports[1].source, dd::kDosDeviceSource);
    EXPECT_EQ(r.ports[1].description, "COM3");
    // The port name is normalised to COM10, while the description keeps the registry's own
    // spelling.
    EXPECT_EQ(r.ports[2].description, "\\Device\\VCP0 -> com10");

    const std::string report = dd::formatComPortDiscoveryReport(r);
    // The whole text is compared, so a change to a label, a blank line or the port order in the
    // report has to be made here too.
    EXPECT_EQ(
        report,
        "Windows COM port discovery\nNo COM port is opened by this command.\nok=yes\nportCount=3\n\n"
        "Warnings:\n- none\n\nErrors:\n- none\n\nPorts:\n"
        "- COM1 | \\Device\\Serial0 -> COM1 | source=registry:HARDWARE\\DEVICEMAP\\SERIALCOMM | probablyAvailable=yes\n"
        "- COM3 | COM3 | source=QueryDosDevice | probablyAvailable=yes\n"
        "- COM10 | \\Device\\VCP0 -> com10 | source=registry:HARDWARE\\DEVICEMAP\\SERIALCOMM | probablyAvailable=yes\n");
}

// A source that cannot be read costs a warning but leaves ok true, and the warnings come in a
// fixed order: registry, device names, then the note that nothing was found.
TEST(ComPortDiscovery, SourceFailuresAndNoPortsAreWarningsNotErrors) {
    ComPortSources none;
    // Only the presence of a device list is declared. Both read flags keep their defaults, which
    // discovery takes as two failed reads.
    none.hasDeviceNames = true;
    const dd::ComPortDiscoveryResult failed = dd::discoverComPortsFrom(none);
    EXPECT_TRUE(failed.ok);
    EXPECT_EQ(failed.warnings, (std::vector<std::string>{
                                   "Registry SERIALCOMM enumeration unavailable", "QueryDosDevice enumeration failed",
                                   "No COM ports were discovered. A USB fiscal device may appear only after driver "
                                   "installation."}));
    const std::string report = dd::formatComPortDiscoveryReport(failed);
    EXPECT_NE(report.find("ok=yes\nportCount=0\n"), std::string::npos);
    EXPECT_NE(report.find("Errors:\n- none\n\nPorts:\n- none\n"), std::string::npos);

    // Here both reads succeed but return nothing. The first warning is about the device names, so
    // an empty registry map adds none before it.
    const dd::ComPortDiscoveryResult empty = dd::discoverComPortsFrom(windowsSources({}, {}));
    EXPECT_EQ(empty.warnings.front(), "QueryDosDevice returned no MS-DOS device names");

    // A platform without an MS-DOS device list (POSIX) adds no warning for it.
    ComPortSources posix;
    // The source label is free text supplied with the map, and hasDeviceNames stays unset, which
    // is what keeps the device list warning away.
    posix.mapSource = "environment:ZELVANE_COMn";
    posix.mapReadable = true;
    posix.mapValues = {{"/dev/pts/4", "COM7"}};
    const dd::ComPortDiscoveryResult mapped = dd::discoverComPortsFrom(posix);
    EXPECT_TRUE(mapped.warnings.empty());
    // Stops the test when the list is empty, because the next line indexes the first port.
    ASSERT_EQ(mapped.ports.size(), 1u);
    EXPECT_EQ(mapped.ports[0].description, "/dev/pts/4 -> COM7");
}

// Ports compare by number first and by text when the numbers are equal or missing.
TEST(ComPortNames, OrderingValidityAndNormalisation) {
    // The names start in the reverse of the expected order. COM02 and COM2 are both number 2, so
    // their text decides, and '0' sorts before '2'.
    std::vector<dd::ComPortEntry> e(3);
    e[0].portName = "COM10";
    e[1].portName = "COM2";
    e[2].portName = "COM02";
    std::sort(e.begin(), e.end(), [](const auto& a, const auto& b) { return dd::compareComPortNames(a, b); });
    EXPECT_EQ(e[0].portName, "COM02");
    EXPECT_EQ(e[1].portName, "COM2");
    EXPECT_EQ(e[2].portName, "COM10");
    // Compared as numbers 9 comes before 10, whatever the case of the prefix; plain text order
    // would put COM10 first.
    EXPECT_TRUE(dd::compareComPortNameTexts("com9", "COM10"));
    EXPECT_TRUE(dd::compareComPortNameTexts("COM", "COM1"));  // no number: by text

    // Blanks are removed even inside the name, a bare number gains the prefix, and leading zeros
    // stay, so "007" becomes COM007 and not COM7. A result must be COM plus a number from 1 to
    // 2147483647, the largest signed 32-bit value; anything else, a device path included, gives an
    // empty string.
    const std::pair<const char*, const char*> normalised[] = {{" com 5 ", "COM5"},
                                                              {"3", "COM3"},
                                                              {"007", "COM007"},
                                                              {"COM12", "COM12"},
                                                              {"0", ""},
                                                              {"\\\\.\\COM3", ""},
                                                              {"COM0", ""},
                                                              {"COM1A", ""},
                                                              {"", ""},
                                                              {"2147483648", ""},
                                                              {"2147483647", "COM2147483647"}};
    for (const auto& [in, out] : normalised) EXPECT_EQ(dd::normalizeComPortName(in), out) << in;

    // Covers the six ASCII whitespace characters: space, tab, line feed, vertical tab, form feed
    // and carriage return.
    EXPECT_EQ(dd::removeWhitespace(" a\tb\nc\vd\fe\rf "), "abcdef");
    EXPECT_TRUE(dd::equalsIgnoreCase("com3", "COM3"));
    // U+0410 lies outside ASCII and takes two bytes in UTF-8, D0 90. A null pointer is accepted
    // and gives an empty string.
    EXPECT_EQ(dd::wideCStringToUtf8(u"COM3 \u0410"), "COM3 \xD0\x90");
    EXPECT_EQ(dd::wideCStringToUtf8(nullptr), "");
}

// The configured text is normalised before it is looked up, and the selected index refers to the
// returned list, not to the one passed in.
TEST(ComPortChoices, ConfiguredPortSelectedOrAddedAbsent) {
    // Builds a fresh list for each call, since buildComPortChoices empties the one it is given.
    // COM9 stands before COM5 so that the sorting shows.
    const auto entries = [] {
        std::vector<dd::ComPortEntry> e(2);
        e[0].portName = "COM9";
        e[1].portName = "COM5";
        return e;
    };
    std::vector<dd::ComPortEntry> list = entries();
    dd::ComPortChoiceList found = dd::buildComPortChoices(list, "  5 ");
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(found.entries.size(), 2u);
    EXPECT_EQ(found.entries[0].portName, "COM5");
    // COM5 was second in the input; index 0 shows that the selection is made on the sorted list.
    EXPECT_EQ(found.selectedIndex, 0);

    list = entries();
    dd::ComPortChoiceList absent = dd::buildComPortChoices(list, "com7");
    ASSERT_EQ(absent.entries.size(), 3u);
    // An absent port is appended after the sorted ones, so COM7 comes last and not between COM5
    // and COM9. Its present flag is false, and it is still the selected entry.
    EXPECT_EQ(absent.selectedIndex, 2);
    EXPECT_EQ(absent.entries[2].portName, "COM7");
    EXPECT_FALSE(absent.entries[2].present);

    list = entries();
    dd::ComPortChoiceList nothing = dd::buildComPortChoices(list, "");
    EXPECT_EQ(nothing.entries.size(), 2u);
    // With no configured port nothing is added, and -1 stands for no selection.
    EXPECT_EQ(nothing.selectedIndex, -1);
}

// The port name leads the label in brackets, so a trailing "(COM4)" in the friendly name, or a
// friendly name that is only the port, is left out.
TEST(ComPortChoices, LabelsAndKinds) {
    using K = dd::ComPortKind;
    EXPECT_EQ(dd::formatComPortChoiceLabel("COM4", "USB-SERIAL CH340 (COM4)", K::UsbSerial, true, "USB", "absent"),
              "[COM4] USB-SERIAL CH340 (USB)");
    EXPECT_EQ(dd::formatComPortChoiceLabel("COM4", "COM4", K::UsbSerial, true, "USB", "absent"), "[COM4] (USB)");
    EXPECT_EQ(dd::formatComPortChoiceLabel("COM4", "Something (COM4)", K::Other, true, "", "absent"), "[COM4]");
    // For a port that is not present the last argument supplies the text after the brackets.
    EXPECT_EQ(dd::formatComPortChoiceLabel("COM7", "", K::Other, false, "USB", "not connected"),
              "[COM7] not connected");

    // The kind follows from the start of the device ID: "usb" is recognised in lower case, BTHENUM
    // means Bluetooth, and an ACPI device falls to Other. The port name is normalised on the way,
    // so " 6 " becomes COM6.
    EXPECT_EQ(dd::comPortEntryFromDevice({"COM4", "USB-SERIAL", "usb\\vid_1a86&pid_7523"}).kind, K::UsbSerial);
    EXPECT_EQ(dd::comPortEntryFromDevice({"com5", "BT", "BTHENUM\\{0000}"}).kind, K::BluetoothSerial);
    const dd::ComPortEntry other = dd::comPortEntryFromDevice({" 6 ", "Serial", "ACPI\\PNP0501"});
    EXPECT_EQ(other.kind, K::Other);
    EXPECT_EQ(other.portName, "COM6");
}

TEST(ComEnvironment, ConfiguredPortAgainstDiscovery) {
    dd::ComPortDiscoveryResult discovery =
        dd::discoverComPortsFrom(windowsSources({{"\\Device\\Serial2", "COM3"}}, {}));
    // The empty device name list has left a warning in the discovery result. Clearing it keeps the
    // exact comparisons below to what the check itself adds.
    discovery.warnings.clear();
    zlv::core::AppConfig config;
    config.connectionType = zlv::core::ConnectionKind::COM;
    // Case is ignored when the configured port is looked up, so com3 finds COM3.
    config.comPort = "com3";
    dd::ComEnvironmentReport seen = dd::checkComEnvironment(config, discovery);
    EXPECT_TRUE(seen.configuredPortSeen);
    EXPECT_EQ(seen.warnings, std::vector<std::string>{"No COM port is opened by this command."});

    config.comPort = " COM3 ";  // no trimming
    // The configured text is not normalised here, unlike in the settings choices, so surrounding
    // blanks are enough to miss a port that exists. The warning about it precedes the general
    // note.
    dd::ComEnvironmentReport blanks = dd::checkComEnvironment(config, discovery);
    EXPECT_FALSE(blanks.configuredPortSeen);
    EXPECT_EQ(blanks.warnings.front(),
              "Configured COM port was not discovered. A USB fiscal device may appear only after driver installation.");

    config.connectionType = zlv::core::ConnectionKind::TCP;
    config.comPort = "COM9";
    const dd::ComEnvironmentReport tcp = dd::checkComEnvironment(config, discovery);
    // COM9 was not discovered either, but with a TCP connection that warning is replaced by the
    // one saying the list is for reference.
    EXPECT_EQ(tcp.warnings,
              (std::vector<std::string>{"connectionType is not COM; discovered ports are listed for reference only",
                                        "No COM port is opened by this command."}));
    EXPECT_EQ(dd::formatComEnvironmentReport(tcp),
              "DATECS COM environment report\nNo COM port is opened by this command.\nok=yes\nconfiguredComPort=COM9\n"
              "configuredPortSeen=no\ndiscoveredPortCount=1\n\nWarnings:\n"
              "- connectionType is not COM; discovered ports are listed for reference only\n"
              "- No COM port is opened by this command.\n\nErrors:\n- none\n\nDiscovered COM ports:\n"
              "- COM3 | \\Device\\Serial2 -> COM3 | source=registry:HARDWARE\\DEVICEMAP\\SERIALCOMM\n");

    // A default discovery result is not ok. The check then stops early, passes on the discovery's
    // warnings and adds none of its own, not even the closing note.
    dd::ComPortDiscoveryResult notRun;
    notRun.warnings = {"from discovery"};
    const dd::ComEnvironmentReport stopped = dd::checkComEnvironment(config, notRun);
    EXPECT_FALSE(stopped.ok);
    EXPECT_FALSE(stopped.configuredPortSeen);
    EXPECT_EQ(stopped.warnings, std::vector<std::string>{"from discovery"});
}

}  // namespace
