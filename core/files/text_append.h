#pragma once
// Appending text to a log or report file: missing parent folders are made
// first, the file is opened in text mode for appending (created when
// missing), written in one write and closed.

#include <string_view>

namespace zlv::core {

// true when the whole text was written and the file closed. A
// failure to create the parent folders is ignored; the open then fails.
bool appendTextToFile(std::string_view pathUtf8, std::string_view text);

}  // namespace zlv::core
