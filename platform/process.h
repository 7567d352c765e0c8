#pragma once
// Process-level services of the platform: console streams, arguments,
// the executable's own location and identity.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zlv::platform {

// Console repair for the command-line tools of a program built for the
// graphical subsystem: a standard handle counts as usable only when it is a
// disk file or a pipe; when one is not, attach to the parent's console and
// reopen the unusable streams on it. Failures are ignored. No-op on POSIX.
void repairConsoleStreams();

// While an object lives, the program's UTF-8 text written to std::cout,
// std::cerr and std::clog reads correctly where that stream is a console:
// on Windows it is written to the console as UTF-16 (whatever the console's
// code page), a multi-byte character split across two writes included.
// Streams that go to a file, a pipe or any other device keep receiving the
// UTF-8 bytes unchanged. The console's own settings are never changed. The
// destructor writes what is still buffered and puts the original stream
// buffers back. Nothing to do on POSIX, where the terminal takes UTF-8.
class ConsoleTextOutput {
public:
    ConsoleTextOutput();
    ~ConsoleTextOutput();
    ConsoleTextOutput(const ConsoleTextOutput&) = delete;
    ConsoleTextOutput& operator=(const ConsoleTextOutput&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// While an object lives, what the program writes to std::cout reaches a
// file or a pipe byte for byte: on Windows standard output is switched out of
// text mode, where every LF is written as CR LF, and back when the object
// goes. For output that carries its own line ends (a command script whose
// lines end in CR LF). Nothing to do on POSIX.
class BinaryStandardOutput {
public:
    BinaryStandardOutput();
    ~BinaryStandardOutput();
    BinaryStandardOutput(const BinaryStandardOutput&) = delete;
    BinaryStandardOutput& operator=(const BinaryStandardOutput&) = delete;

private:
    int previousMode_ = -1;
};

// The program's arguments as UTF-8, argument 0 (the program) included. On
// Windows they are taken from the wide command line, so characters outside
// the system's ANSI code page (Cyrillic on a Western system, Romanian on a
// Russian one) arrive intact; argc and argv (the C run time's narrow view)
// serve only when the wide command line cannot be read. Elsewhere argv as it
// is.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The full path of the running executable; empty when it cannot be found.
std::filesystem::path executablePath();

std::uint32_t currentProcessId();
std::uint64_t currentThreadId();

}  // namespace zlv::platform
