#pragma once
// The operating system's file operations behind atomic file writes: create a
// new file exclusively, write it whole, force it to disk, close it, move it
// over a target with replacement and write-through, delete a file. Every
// failure gives a Windows system error code; the POSIX back end maps errno
// to the nearest Windows code (and keeps its own text for the message).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zlv::platform {

using NativeFileHandle = std::uintptr_t;

// A new file for writing, not shared; fails when anything exists at path.
bool createNewFileExclusive(const std::filesystem::path& path, NativeFileHandle& handle, std::uint32_t& errorCode);
// Writes every byte; a write that makes no progress fails with 29.
bool writeWholeBuffer(NativeFileHandle handle, const unsigned char* data, std::size_t size, std::uint32_t& errorCode);
// Forces the file's data to the disk.
bool flushFileToDisk(NativeFileHandle handle, std::uint32_t& errorCode);
// Closes the handle (it is gone afterwards even when this fails).
bool closeFileHandle(NativeFileHandle handle, std::uint32_t& errorCode);
// Moves from over to, replacing an existing target, and returns only once the
// move is on disk (POSIX: the target's folder is flushed too). Once the move
// is done the new content is in place: a folder that cannot even be opened for
// its flush does not undo that, so the call succeeds and *notice (when given)
// says why the folder was not flushed; only a failing flush itself fails.
bool replaceFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to,
                             std::uint32_t& errorCode, std::string* notice = nullptr);
// The same move without waiting for the disk: after a crash the target may
// still hold its old content (or be missing, or the source still be there).
bool replaceFileLazily(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& errorCode);
// Deletes a file.
bool deleteFileAt(const std::filesystem::path& path, std::uint32_t& errorCode);

// The system's text for an error code as UTF-8: US English when available,
// else the system's default language, else language-neutral; may end in line
// breaks. Empty when the system has no text for the code.
std::string systemErrorText(std::uint32_t errorCode);

}  // namespace zlv::platform
