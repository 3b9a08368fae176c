#include "install/program/setup_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/log.h"
#include "payload/payload_frames.h"
#include "payload/whole_file.h"
#include "platform/durable_file.h"
#include "services/file_copy.h"

namespace tavo {
namespace {

constexpr int kProgramMode = 0755;

bool SameSize(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
           sa.st_size == sb.st_size;
}

}  // namespace

bool WriteSetupCopy(const std::string& target) {
    const std::string source = PayloadSourceFile();
    // A copy killed earlier left its temporary file here.
    RemoveStaleTemporaries(target.substr(0, target.rfind('/') + 1));
    const std::string temporary = TemporaryNameBeside(target);
    // The copy makes its file anew (never through a link) and gives it the source's times.
    const bool copied = CopyFileSimple(source, temporary, 0, true) && SameSize(source, temporary) &&
                        platform::SyncFile(temporary);
    if (!copied) {
        ::unlink(temporary.c_str());
        WriteLog("Setup-Kopie nicht geschrieben: " + target);
        return false;
    }
    if (!PutInPlace(temporary, target, true, kProgramMode)) return false;
    platform::SyncFolder(target.substr(0, target.rfind('/') + 1));
    return true;
}

}  // namespace tavo
