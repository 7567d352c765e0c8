#pragma once
// Appending text to a log or report file with CR LF line ends on every system:
// each line feed of the text reaches the disk as carriage return and line
// feed, the bytes the Windows build has always written. Missing parent
// folders are made first; the file is written in one write and closed.

#include <string>
#include <string_view>

namespace zlv::core {

// The text with every line feed preceded by a carriage return.
std::string withCrLfLineEnds(std::string_view text);

// Appends (the file is created when missing). true when the whole text was
// written and the file closed. A failure to create the parent
// folders is ignored; the open then fails.
bool appendTextToFile(std::string_view pathUtf8, std::string_view text);

}  // namespace zlv::core
