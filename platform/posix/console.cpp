#include "platform/process.h"

namespace zlv::platform {

// A terminal here takes the program's UTF-8 bytes as they are, and the
// standard streams are never missing the way they are for a Windows program
// of the graphical subsystem.
void repairConsoleStreams() {}

struct ConsoleTextOutput::State {};

ConsoleTextOutput::ConsoleTextOutput() = default;
ConsoleTextOutput::~ConsoleTextOutput() = default;

BinaryStandardOutput::BinaryStandardOutput() = default;
BinaryStandardOutput::~BinaryStandardOutput() { (void)previousMode_; }

}  // namespace zlv::platform
