#include "setup/temp_copy_restart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/app_info.h"
#include "foundation/file_ops.h"
#include "foundation/shell_start.h"
#include "platform/folders.h"
#include "platform/named_lock.h"
#include "platform/names.h"
#include "platform/own_program_file.h"
#include "services/file_copy.h"

namespace tavo {

bool RestartFromTempCopy() {
    // Read through the file held since the start: it may have been replaced meanwhile.
    const std::string source = platform::OwnProgramPath();
    const std::string target = AppInfo.TempDir + platform::ExecutableName(AppInfo.ProgramName);
    // A link or anything else but a plain file under the copy's name goes first (the name,
    // never what it points to); a plain file is the copy of an earlier run, or this run.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && ::unlink(target.c_str()) != 0)
        return false;
    if (!CopyFileSimple(source, target, 0, true) || !FileExistsW(target)) return false;
    // The copy must stay a program, or the start would open it as a document.
    std::error_code ec;
    std::filesystem::permissions(target, std::filesystem::status(source, ec).permissions(), ec);
    if (ec) return false;
    // Only a copy that really started carries on; otherwise this run goes on in place.
    return StarteDateiP(target, ParamText + " /secondrun", true);
}

bool AwaitStarterEnd(int limitMs) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(limitMs);
    while (platform::NamedLock::IsHeld(AppInfo.ProgramName, platform::LockPlace::Private)) {
        if (steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

}  // namespace tavo
