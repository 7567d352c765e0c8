#pragma once
// The main window's input and output folder links: the configured folder,
// created when missing, opened in the file manager; every problem is told
// with its own text.

#include <filesystem>
#include <functional>


namespace zlv::shell {

class ShellModel;

enum class FolderLink : std::int32_t { Input = 0, Output = 1 };

// Opens the folder through `open` (ShellExecuteW "open" in the program;
// false when the shell refused it). A folder that is not configured (232)
// or cannot be created (233), and a refused open (230 or 231), are logged
// and shown in a box titled "Open" (169). True when the folder was opened.
bool openFolderLink(ShellModel& model, FolderLink which, const std::function<bool(const std::filesystem::path&)>& open);

}  // namespace zlv::shell
