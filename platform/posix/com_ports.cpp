// The POSIX port list: the ZELVANE_COMn variables of the environment, the
// mapping the serial back end opens ports through.
#include "platform/com_ports.h"

#include <cstring>

extern char** environ;

namespace zlv::platform {
namespace {

constexpr const char* kPrefix = "ZELVANE_COM";

// ZELVANE_COMn=<path> with n all digits and a path: (COMn, path).
bool mappedPort(const char* entry, std::string& port, std::string& path) {
    const std::size_t prefix = std::strlen(kPrefix);
    if (std::strncmp(entry, kPrefix, prefix) != 0) return false;
    const char* eq = std::strchr(entry, '=');
    if (eq == nullptr || eq == entry + prefix || eq[1] == '\0') return false;
    for (const char* p = entry + prefix; p < eq; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    port.assign(entry + std::strlen("ZELVANE_"), eq);
    path = eq + 1;
    return true;
}

}  // namespace

ComPortSources readComPortSources() {
    ComPortSources s;
    s.mapSource = "environment:ZELVANE_COMn";
    s.mapReadable = true;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string port, path;
        if (mappedPort(*e, port, path)) s.mapValues.push_back({path, port});
    }
    return s;
}

std::vector<ComPortDevice> listComPortDevices() {
    std::vector<ComPortDevice> devices;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string port, path;
        if (mappedPort(*e, port, path)) devices.push_back({port, path + " (" + port + ")", {}});
    }
    return devices;
}

}  // namespace zlv::platform
