#pragma once
// Whole-file reads and one-shot writes of the program's own files (settings,
// logs, result files, scripts, job payloads), whether a name is taken, and
// whether a folder can be listed. Every failure gives a Windows system error
// code (the POSIX back end maps errno to the nearest code). The Windows back
// end passes every path in its extended-length form, so these work past 260
// characters without the system's long-path setting.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/atomic_fs.h"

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
    // As Replace and Append, with the line ends of the C runtime's text
    // mode: on Windows every "\n" is written as "\r\n", elsewhere the bytes
    // go as they are.
    ReplaceText,
    AppendText,
};

// One open, a write of every byte and the close; the file is created when
// missing (its folder is not). Not flushed to disk: for the program's logs
// and reports, not for records that must survive a power cut. *opened (when
// given) tells a failed open from a failed write or close.
bool writeFileBytes(const std::filesystem::path& path, std::string_view data, FileWriteMode mode,
                    std::uint32_t& errorCode, bool* opened = nullptr);

// The time of the file's last write (following links), on the system clock.
bool readLastWriteTime(const std::filesystem::path& path, std::chrono::system_clock::time_point& time,
                       std::uint32_t& errorCode);

// Files kept open by their caller between writes (a log during one run, the
// register's sequence memo during a plan). Written with writeWholeBuffer and
// closed with closeFileHandle (atomic_fs.h); others may read them meanwhile.
// For appending: created when missing (not its folder); every write lands at
// the end.
bool openFileForAppending(const std::filesystem::path& path, NativeFileHandle& handle, std::uint32_t& errorCode);
// An existing file for reading and writing in place.
bool openFileForUpdate(const std::filesystem::path& path, NativeFileHandle& handle, std::uint32_t& errorCode);
// Every byte of a file opened for update, read from its start.
bool readWholeOpenFile(NativeFileHandle handle, std::string& out, std::uint32_t& errorCode);
// Writes data over the start of a file opened for update; what lies beyond
// it stays (nothing is truncated).
bool writeOverStart(NativeFileHandle handle, std::string_view data, std::uint32_t& errorCode);

// Whether anything (file, folder, link, even one that points nowhere) has
// this name; links are not followed. False with the code only when that
// cannot be told.
bool queryEntryPresent(const std::filesystem::path& path, bool& present, std::uint32_t& errorCode);

// Opens the folder's listing and closes it again: proves that the folder
// can be listed without reading its entries.
bool openFolderListing(const std::filesystem::path& folder, std::uint32_t& errorCode);

}  // namespace zlv::platform
