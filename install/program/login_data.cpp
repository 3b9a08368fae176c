/*
 * Saves and reads the product's database login file in the program folder, and copies the server's
 * CA certificate beside it. SaveLoginData first makes an existing file private or removes it. It
 * then writes the four values through TIniFile2, whose replace hook gives the new file to the
 * desktop user with mode 0600 before renaming it over the old one. ReadLoginData reads the values
 * back with its own case-insensitive matcher. Each saved file is added to the install list.
 */
#include "install/program/login_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/file_ops.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/text.h"
#include "install/program/install_list.h"
#include "platform/desktop_user.h"
#include "platform/replace_file.h"
#include "platform/unique_fd.h"
#include "services/ini_file2.h"
#include "services/server_certificate.h"
#include "setup/installed_product.h"
#include "setup/step_list.h"

namespace tavo {
namespace {

// An existing login file is made private before it is read and replaced; anything else in
// its place (a link, a second name of another file) is removed, never read or followed.
void PrepareExisting(const std::string& path) {
    struct stat st {};
    // Nothing at the path means there is nothing to prepare.
    if (::lstat(path.c_str(), &st) != 0) return;
    // A second hard link is removed rather than made private, since fchmod would also change the
    // file behind the other name.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        WriteLog("Logindaten: fremder Eintrag entfernt: " + path);
        ::unlink(path.c_str());
        return;
    }
    // O_NOFOLLOW makes the open fail, rather than follow, if a link appears after the lstat.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid()) ::fchmod(fd.get(), 0600);
}

// The new file gets its owner and mode before it takes the old one's place.
bool ReplaceForUser(const std::string& from, const std::string& to, const platform::UserIds& user) {
    // Owner and mode are set on the temporary file first, so the final name never shows other
    // rights. When this fails, there is no rename and the old file stays.
    if (::fchmodat(AT_FDCWD, from.c_str(), 0600, AT_SYMLINK_NOFOLLOW) != 0 ||
        !platform::HandToUser(from, user)) {
        WriteLog("Logindaten: Besitzer oder Rechte nicht gesetzt: " + to);
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// The value of key in section, by the settings file's own matching rules; none when absent.
std::optional<std::string> IniValue(const TIniFile2& ini, const std::string& section,
                                    const std::string& key) {
    // Matching ignores case. "HOST=db" matches the key "Host" and gives "db", but "Host = db" does
    // not match, because the blank comes before "=".
    const std::string header = LowerCase("[" + section + "]");
    const std::string wanted = LowerCase(key + "=");
    bool inSection = false;
    for (const std::string& line : ini.Lines()) {
        if (!line.empty() && line[0] == '[') {
            // Any line starting with "[" ends the section before it, whatever its name.
            inSection = LowerCase(line) == header;
            continue;
        }
        // The first matching line wins, and its value is returned untrimmed.
        if (inSection && LowerCase(line.substr(0, wanted.size())) == wanted)
            return line.substr(wanted.size());
    }
    return std::nullopt;
}

}  // namespace

std::string LoginFilePath(const std::string& programDir) {
    return programDir + ProductSettingsFileName();
}

std::string LoginCaFilePath(const std::string& programDir) {
    return programDir + std::string(kProductShortName) + "-ca.pem";
}

bool SaveLoginData(const std::string& programDir, const DatabaseLogin& login, TInstallList& list) {
    AddStep("Logindaten speichern", kStepOpen);
    const std::string path = LoginFilePath(programDir);
    const platform::UserIds user = platform::DesktopUser();
    {
        // The temporary file of the save is private from its first byte on.
        const platform::PrivateFileCreation privateFiles;
        // This runs inside the scope of privateFiles, so anything it creates is private too.
        PrepareExisting(path);
        TIniFile2 ini(path);
        ini.Compressed = true;
        ini.ReplaceFile = [&user](const std::string& from, const std::string& to) {
            return ReplaceForUser(from, to, user);
        };
        ini.WriteString(kLoginSection, "Host", login.host);
        ini.WriteInteger(kLoginSection, "Port", login.port);
        ini.WriteString(kLoginSection, "User", login.user);
        ini.WriteString(kLoginSection, "Password", login.password);
        // The file is written once, after all four values are set.
        ini.UpdateFile();
    }
    // Success is judged by the file existing after the save.
    const bool exists = FileExistsW(path);
    AddStepResult(exists);
    list.AddFile(path);
    return exists;
}

bool SaveServerAuthority(const std::string& programDir, const std::string& serverDir,
                         TInstallList& list) {
    const std::string source = ServerCaFile(serverDir);
    // When the server has no CA file, there is nothing to copy; the result is success, with no
    // step shown.
    if (!FileExistsW(source)) return true;
    AddStep("Zertifikat des Datenbankservers speichern", kStepOpen);
    const std::string target = LoginCaFilePath(programDir);
    list.AddFile(target);
    // The target is listed and flushed before the copy is made, so the uninstall list names it
    // even after a power cut.
    if (!list.Durable()) {
        AddStep(list.FailureText(), kStepError);
        return false;
    }
    std::ifstream in(source, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A certificate, no secret: every user of the product reads it.
    const bool saved =
        in && !text.str().empty() && platform::ReplaceFileText(target, text.str(), 0644);
    AddStepResult(saved);
    return saved;
}

std::optional<DatabaseLogin> ReadLoginData(const std::string& file) {
    const TIniFile2 ini(file);
    const auto host = IniValue(ini, kLoginSection, "Host");
    // Without a Host value there is no login at all.
    if (!host) return std::nullopt;
    DatabaseLogin login;
    login.host = *host;
    const std::string port = Trim(IniValue(ini, kLoginSection, "Port").value_or(""));
    // The port is taken only as one to five digits after trimming, so "3307" gives 3307. Anything
    // else keeps the default 3306.
    if (!port.empty() && OnlyDigits(port) && port.size() <= 5)
        login.port = static_cast<int>(IntOf(port));
    // A missing user gives an empty name, not the struct's default "root".
    login.user = IniValue(ini, kLoginSection, "User").value_or("");
    login.password = IniValue(ini, kLoginSection, "Password").value_or("");
    return login;
}

}  // namespace tavo
