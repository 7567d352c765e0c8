#pragma once
// Shortening texts that do not fit their box: a folder path keeps its drive,
// as many leading folders as fit and its last two folder names; any other
// text is cut at its end. Widths come from the window's text measurer; a
// text "fits" when its width is at most the box width plus half a pixel.

#include <functional>
#include <string>
#include <string_view>

namespace zlv::settingswin {

using TextWidthFn = std::function<float(std::u16string_view)>;

// Unchanged when empty, when width < 8 or when it fits; "..." alone when even
// that does not fit; else the longest prefix that fits with "..." appended.
std::u16string elideTextEnd(std::u16string_view text, float width, const TextWidthFn& measure);

// "C:\Shop\...\out\today" style shortening (see the Folders page).
std::u16string elideFolderPath(std::u16string_view text, float width, const TextWidthFn& measure);

}  // namespace zlv::settingswin
