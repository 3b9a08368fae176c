/*
 * Copies this run's log file to the file the user chose and opens the copy; a failed copy returns
 * false before anything is opened.
 */
#include "setup/run_log_copy.h"

#include "foundation/app_info.h"
#include "foundation/shell_start.h"
#include "services/file_copy.h"

namespace tavo {

bool SaveRunLogCopy(const std::string& file) {
    if (!CopyFileSimple(AppInfo.LogFilePath, file, 0, true)) return false;
    OpenDocument(file);
    return true;
}

}  // namespace tavo
