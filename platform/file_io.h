#pragma once
// Whole-file reads and one-shot writes of the program's own files (settings,
// logs, result files, scripts, job payloads), whether a name is taken, and
// whether a folder can be listed. Every failure gives a Windows system error
// code (the POSIX back end maps errno to the nearest code). The Windows back
// end passes every path in its extended-length form, so these work past 260
// characters without the system's long-path setting.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zlv::platform {

// Every byte of a file. opened is false when the file could not be opened
// (nothing was read; a folder counts as such, with 5); after a failing read
// out holds what was read before it.
bool readFileBytes(const std::filesystem::path& path, std::string& out, bool& opened, std::uint32_t& errorCode);

// At most maxBytes bytes from the start of a file; more says whether the
// file goes on past them.
bool readFileStart(const std::filesystem::path& path, std::size_t maxBytes, std::string& out, bool& more,
                   std::uint32_t& errorCode);

// The file from start to end in pieces of at most pieceBytes, each handed
// to take as it is read; false when it cannot be opened or a read fails
// (the pieces before the failure were handed on).
bool readFileInPieces(const std::filesystem::path& path, std::size_t pieceBytes,
                      const std::function<void(std::string_view)>& take, std::uint32_t& errorCode);

enum class FileWriteMode {
    Replace,  // created, or emptied when it exists
    Append,   // created, or written at its end
    // As Append, with the line ends of the C runtime's text mode: on Windows
    // every "\n" is written as "\r\n", elsewhere the bytes go as they are.
    AppendText,
};

// One open, a write of every byte and the close; the file is created when
// missing (its folder is not). Not flushed to disk: for the program's logs
// and reports, not for records that must survive a power cut. *opened (when
// given) tells a failed open from a failed write or close.
bool writeFileBytes(const std::filesystem::path& path, std::string_view data, FileWriteMode mode,
                    std::uint32_t& errorCode, bool* opened = nullptr);

// Whether anything (file, folder, link, even one that points nowhere) has
// this name; links are not followed. False with the code only when that
// cannot be told.
bool queryEntryPresent(const std::filesystem::path& path, bool& present, std::uint32_t& errorCode);

// Opens the folder's listing and closes it again: proves that the folder
// can be listed without reading its entries.
bool openFolderListing(const std::filesystem::path& folder, std::uint32_t& errorCode);

}  // namespace zlv::platform
