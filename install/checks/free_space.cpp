#include "install/checks/free_space.h"

#include "foundation/file_ops.h"
#include "foundation/folder_ops.h"
#include "foundation/number_text.h"
#include "foundation/translate.h"

namespace tavo {

std::int64_t FreeSpaceForFolder(const std::string& folder) {
    if (folder.empty()) return -1;
    // The drive of a path decides, as on Windows; a folder not yet made has none of its own.
    std::string existing = folder;
    while (!existing.empty() && !FolderExists(existing)) {
        const size_t end = existing.find_last_not_of('/');
        if (end == std::string::npos) break;
        const size_t slash = existing.rfind('/', end);
        if (slash == std::string::npos) return -1;  // a relative path names no drive
        existing.resize(slash + 1);
    }
    return existing.empty() ? -1 : DiskFreeOf(existing);
}

std::string FreeSpaceText(std::int64_t freeBytes) {
    return TranslateText("Freier Speicherplatz: %a|" +
                         (freeBytes < 0 ? std::string("-") : SizeText(freeBytes)));
}

bool EnoughFreeSpace(std::int64_t freeBytes, std::int64_t required) {
    return freeBytes >= 0 && freeBytes >= required;
}

}  // namespace tavo
