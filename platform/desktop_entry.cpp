#include "platform/desktop_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop_user.h"
#include "platform/process.h"
#include "platform/safe_folder.h"
#include "platform/shell_open.h"

namespace tavo::platform {
namespace {

// Escapes of a string value: backslash, and line breaks that would end the entry.
std::string ValueText(const std::string& value) {
    std::string out;
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// One argument of the Exec key: quoted when it holds a reserved character, with the
// characters that stay special inside quotes escaped; "%" doubled for the field codes.
std::string ExecArgument(const std::string& arg) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`=%";
    std::string out;
    const bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
    for (const char c : arg) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    return quote ? '"' + out + '"' : out;
}

bool IsExecutable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string DesktopEntryText(const DesktopEntry& entry) {
    std::string text = "[Desktop Entry]\n";
    text += "Version=1.0\n";
    text += "Name=" + ValueText(entry.name) + "\n";
    if (!entry.icon.empty()) text += "Icon=" + ValueText(entry.icon) + "\n";
    // An address is an application that opens it: menus list only applications, so a link
    // entry would land in "Other" instead of the product's own menu.
    text += "Type=Application\n";
    std::string exec;
    if (IsAddress(entry.target)) {
        exec = "xdg-open " + ExecArgument(entry.target);
    } else if (IsExecutable(entry.target)) {
        exec = ExecArgument(entry.target);
        for (const std::string& arg : SplitParameters(entry.parameters))
            exec += " " + ExecArgument(arg);
    } else {
        exec = "xdg-open " + ExecArgument(entry.target);
    }
    text += "Exec=" + ValueText(exec) + "\n";
    if (!entry.workingFolder.empty()) text += "Path=" + ValueText(entry.workingFolder) + "\n";
    text += "Terminal=false\n";
    if (!entry.categories.empty()) text += "Categories=" + ValueText(entry.categories) + "\n";
    return text;
}

bool SaveDesktopEntry(const DesktopEntry& entry, const std::string& path, std::string* refusal) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) return false;
    const std::string folder = path.substr(0, slash + 1);
    const std::string text = DesktopEntryText(entry);
    // The folder is opened without following links and must be the owner's (or root's); the
    // entry is made new beside its name and renamed over it, so nothing planted there is
    // followed or overwritten through. In a desktop user's home that user does it.
    return AsOwnerOf(
        folder,
        [&](const UserIds& owner, std::string& why) {
            const OpenedFolder opened = OpenSafeFolder(folder, FolderRules{owner.uid, owner.gid});
            if (!opened.ok()) {
                why = opened.refusal + "|" + opened.refusedFolder;
                return false;
            }
            // Desktops start only entries that are marked executable.
            return ReplaceFileIn(opened.fd.get(), path.substr(slash + 1), text, 0755, owner.uid,
                                 owner.gid);
        },
        refusal);
}

}  // namespace tavo::platform
