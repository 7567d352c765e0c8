#pragma once
// The files the program itself writes into its log folder: the application
// log and its rotated copies and run marker, the job logs, the execution and
// raw exchange logs, the register's sequence memo. None of them is ever a
// job, nor a place a tool's output may go.

#include <string>
#include <string_view>
#include <vector>

namespace zlv::core {

inline constexpr std::string_view kSequenceMemoFileName = "datecs_sequence.state";

// Whether the program writes a file of this name into its log folder
// (case-sensitive, as the program names them): "zelvane_app.log",
// "zelvane_app.log.1" to ".5", "zelvane_app.running", "job_*.log",
// "job_*.csv", "job_full_*.log", "datecs_direct_execution_*.log",
// "datecs_raw_*.log", "datecs_sequence.state".
bool isOwnLogFolderFileName(std::string_view fileName);

// One name of each kind, as a settings check tries them against a mask.
std::vector<std::string> sampleOwnLogFolderFileNames();

}  // namespace zlv::core
