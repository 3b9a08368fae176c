/*
 * Saves the list's lines, each followed by CR LF, through ReplaceFileText with mode 0644.
 */
#include "wizard/install_list.h"

#include "platform/replace_file.h"

namespace tavo {

bool TInstallList::SaveToFile(const std::string& path) const {
    std::string text;
    for (const std::string& line : lines_) text += line + "\r\n";
    return platform::ReplaceFileText(path, text, 0644);
}

}  // namespace tavo
