/*
 * Moves the log of a program started with file logging to the product's log file beside the
 * program: what the start logged is appended there, the start file is deleted, and later writes go
 * to the new path; if the target cannot be written, logging stays where it began.
 */
#include "product/product_log.h"

#include <unistd.h>

#include <string>

#include "foundation/app_info.h"
#include "foundation/log.h"
#include "payload/whole_file.h"
#include "platform/locked_append.h"
#include "setup/installed_product.h"

namespace tavo {

void UseProductLogFile() {
    if (!AppInfo.LogToFile) return;
    const std::string target = AppInfo.ProgramDir + ProductLogFileName();
    const std::string started = AppInfo.LogFilePath;
    if (started == target) return;
    // An unreadable start log still moves, with nothing appended.
    const auto bytes = ReadWholeFile(started);
    const std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    if (!platform::AppendDenyingWriters(target, text)) {
        WriteLog("Logdatei " + target + " nicht beschreibbar, bleibt bei " + started);
        return;
    }
    ::unlink(started.c_str());
    AppInfo.LogFilePath = target;
}

}  // namespace tavo
