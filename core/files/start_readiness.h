#pragma once
// The record from which the graphical application derives its start
// blockers. The folder checks fill its folder flags; the application shell
// owns the rest of it.

namespace zlv::core {

struct StartReadinessInputs {
    bool inputFolderOk = false;    // false: "input_folder_not_writable"
    bool outputFolderOk = false;   // false: "output_folder_unavailable"
    bool errorFolderOk = false;    // false: "error_folder_unavailable"
    bool logFolderOk = false;      // false: "log_folder_unavailable"
    bool archiveFolderOk = false;  // false: "archive_folder_unavailable"
};

}  // namespace zlv::core
