#include "platform/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/desktop_user.h"
#include "platform/root.h"

namespace tavo::platform {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Root working for a desktop user takes nothing of its environment for its own folders: sudo
// leaves HOME as root's, but sudo -E hands over the caller's HOME and XDG folders, which would
// point root's writes into the caller's reach.
bool EnvironmentIsAnotherUsers() {
    return ::geteuid() == 0 && DesktopUser().uid != 0;
}

// The effective user's home without the root prefix: $HOME as the user's shell sees it, the
// account database's where the environment does not count.
std::string RawHome() {
    std::string home = EnvironmentIsAnotherUsers() ? std::string() : Env("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::geteuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    return home.empty() ? "/" : home;
}

// An XDG base folder from the environment, else the fallback below the home folder.
std::string XdgBaseFolder(const char* name, const char* fallback) {
    const std::string xdg = EnvironmentIsAnotherUsers() ? std::string() : Env(name);
    return WithTrailingSlash(xdg.empty() ? WithTrailingSlash(RawHome()) + fallback : xdg);
}

// Reads one XDG_..._DIR from user-dirs.dirs ("$HOME/..." or an absolute path); home is
// what "$HOME" stands for.
std::string XdgUserDirFromConfig(const std::string& configHome, const std::string& name,
                                 const std::string& home) {
    std::ifstream in(configHome + "user-dirs.dirs");
    const std::string key = name + "=";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        return value;
    }
    return {};
}

std::string RawConfigHome() {
    return XdgBaseFolder("XDG_CONFIG_HOME", ".config");
}

// An XDG user folder under the root; the fallback (below the home folder) when unset.
std::string XdgUserFolder(const std::string& name, const std::string& fallback) {
    const std::string dir = XdgUserDirFromConfig(UnderRoot(RawConfigHome()), name, RawHome());
    // A value of fewer than three characters names no real folder.
    if (dir.size() < 3) return HomeFolder() + fallback;
    return WithTrailingSlash(UnderRoot(dir));
}

// The desktop of the user the setup works for. Linux desktops know no desktop shared by all
// users; the one they show is the user's own, so "all users" means the desktop user who
// started the setup (through sudo or pkexec), else the user running it. That user's
// user-dirs.dirs is read as that user, and a desktop it names outside its home is refused:
// the file is the user's to write, the folder root's links go into is not.
std::string DesktopUserDesktop() {
    const UserIds user = DesktopUser();
    if (user.uid == ::geteuid()) return XdgUserFolder("XDG_DESKTOP_DIR", "Desktop/");
    const std::string home = DesktopUserHome();
    const passwd* pw = ::getpwuid(user.uid);
    if (home.empty() || !pw || !pw->pw_dir) return {};
    const std::string rawHome = pw->pw_dir;
    const auto dir = RunAsUser(
        user, [&] { return XdgUserDirFromConfig(home + ".config/", "XDG_DESKTOP_DIR", rawHome); });
    if (!dir) return {};
    if (dir->size() < 3) return home + "Desktop/";
    const std::string desktop = WithTrailingSlash(UnderRoot(*dir));
    if (desktop.size() <= home.size() || desktop.compare(0, home.size(), home) != 0 ||
        desktop.find("/../") != std::string::npos)
        return {};
    return desktop;
}

std::string RawDataHome() {
    return XdgBaseFolder("XDG_DATA_HOME", ".local/share");
}

}  // namespace

std::string TempFolder() {
    const std::string tmp = Env("TMPDIR");
    if (!tmp.empty()) return WithTrailingSlash(tmp);
    const std::string folder = UnderRoot("/tmp/");
    MakeFolders(folder, 01777);
    return folder;
}

std::string ProgramFilesFolder() {
    return UnderRoot("/opt/");
}

std::string WindowsFolder() {
    return UnderRoot("/etc/");
}

std::string HomeFolder() {
    return WithTrailingSlash(UnderRoot(RawHome()));
}

std::string DocumentsFolder() {
    return XdgUserFolder("XDG_DOCUMENTS_DIR", "");
}

std::string AppDataFolder() {
    return UnderRoot(RawConfigHome());
}

std::string SpecialFolderPath(int number) {
    switch (number) {
        case 2:
            return UnderRoot(RawDataHome()) + "applications/";
        case 7:
            return AppDataFolder() + "autostart/";
        case 16:
            return XdgUserFolder("XDG_DESKTOP_DIR", "Desktop/");
        case 23:
            return UnderRoot("/usr/local/share/applications/");
        case 24:
            return UnderRoot("/etc/xdg/autostart/");
        case 25:
            return DesktopUserDesktop();
        default:
            return {};
    }
}

std::string ProgramFile() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string ProgramFolder() {
    const std::string file = ProgramFile();
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

bool CanCreateAndDelete(const std::string& folder) {
    // A new file of our own, never through a link or over something already there.
    const std::string probe = WithTrailingSlash(folder) + "test.$$$";
    const int fd =
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return ::unlink(probe.c_str()) == 0;
}

bool OnlyOwnerCanWrite(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return st.st_uid == ::geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

}  // namespace tavo::platform
