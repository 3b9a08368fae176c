/*
 * Supports remote sessions with a VNC server. It locates an installed copy through registry
 * entries and the search path, builds the command-line parameters for starting, connecting and
 * stopping the server, writes a self-deleting shell script, and checks a downloaded installer
 * against carried SHA-256 digests. VncCandidateFolders gathers folders in a fixed order, and
 * FindVncInstallation returns the first one that CheckVNCDir accepts. RelayHostFromReply takes the
 * target host from the maker's reply and falls back unless IsHostName and RelayHostAccepted both
 * allow it.
 */
#include "services/remote_support.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/rights.h"
#include "foundation/text.h"
#include "platform/process.h"
#include "platform/process_list.h"
#include "platform/registry.h"
#include "platform/unique_fd.h"
#include "services/maker_endpoints.h"

namespace tavo {
namespace {

constexpr char kUninstallKey[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kOpenCommand[] = "VNC.ConnectionInfo\\shell\\open\\command";

// A missing key and a missing value both read as an empty string, which AddFolder and
// AddCommandFolder skip.
std::string ReadValue(platform::RegHive hive, const std::string& key, const std::string& name) {
    platform::Registry reg(hive);
    if (!reg.OpenKeyReadOnly(key)) return {};
    return reg.ReadString(name).value_or("");
}

void AddFolder(std::vector<std::string>& folders, const std::string& value) {
    if (!Trim(value).empty()) folders.push_back(NormalizeFolder(value));
}

void AddCommandFolder(std::vector<std::string>& folders, const std::string& command) {
    const std::string folder = VncFolderOfCommand(command);
    if (!folder.empty()) folders.push_back(folder);
}

bool IsHostName(const std::string& host) {
    // Letters, digits, ".", "-", "_" and ":" are allowed, up to 253 characters, and a leading "-"
    // is refused.
    if (host.empty() || host.size() > 253) return false;
    for (const char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' &&
            c != '_')
            return false;
    return host.front() != '-';
}

std::string ShellQuoted(const std::string& text) {
    // Each embedded single quote becomes '\'' (close, escaped quote, reopen), so it's becomes
    // 'it'\''s', and the shell sees one word with no expansion.
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string VncFolderOfCommand(const std::string& commandLine) {
    // A quoted command keeps the text between the first two quotes, and an unquoted one is taken
    // whole. The folder is everything up to the last slash or backslash, so "C:\V\x.exe" "%1"
    // gives C:\V\, and a command with neither gives an empty string.
    std::string command = Trim(commandLine);
    if (!command.empty() && command.front() == '"') {
        command.erase(0, 1);
        command = command.substr(0, command.find('"'));
    }
    const size_t last = command.find_last_of("/\\");
    return last == std::string::npos ? std::string() : command.substr(0, last + 1);
}

std::vector<std::string> VncCandidateFolders() {
    using platform::RegHive;
    std::vector<std::string> folders;
    // The order is: the install locations from two uninstall entries, the file-type open command
    // from two registry places, then the program found on the search path. Duplicates are kept,
    // and CheckVNCDir passes over any folder that lacks the program.
    for (const char* entry : {"RealVNC_is1", "RealVNC"}) {
        const std::string key = std::string(kUninstallKey) + entry;
        AddFolder(folders, ReadValue(RegHive::LocalMachine, key, "InstallLocation"));
        AddFolder(folders, ReadValue(RegHive::LocalMachine, key, "Inno Setup: App Path"));
    }
    AddCommandFolder(folders,
                     ReadValue(RegHive::ClassesRoot, std::string("\\") + kOpenCommand, ""));
    AddCommandFolder(folders, ReadValue(RegHive::LocalMachine,
                                        std::string("\\SOFTWARE\\Classes\\") + kOpenCommand, ""));
    const std::string program = platform::FindProgram(kVncExeName);
    if (!program.empty()) folders.push_back(FolderOfPath(program));
    return folders;
}

VncLocation CheckVNCDir(const std::string& folder) {
    VncLocation location;
    if (folder.empty() || !FolderExists(folder)) return location;
    const std::string exe = folder + kVncExeName;
    struct stat st {};
    // stat follows links, so a link to a regular file also counts. The uninstaller is optional,
    // and its path stays empty when it is absent.
    if (::stat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return location;
    location.found = true;
    location.exePath = exe;
    location.folder = folder;
    const std::string uninstaller = folder + kVncUninstallerName;
    if (::stat(uninstaller.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        location.uninstallerPath = uninstaller;
    return location;
}

VncLocation FindVncInstallation() {
    for (const std::string& folder : VncCandidateFolders())
        if (VncLocation location = CheckVNCDir(folder); location.found) return location;
    return {};
}

std::string RelayHostFromReply(const std::string& reply, const std::string& fallback) {
    // The reply must begin with "zielip=", and the host runs to the first CR or LF, so
    // "zielip=relay.a.example\r\n" gives "relay.a.example". A malformed host falls back silently;
    // a host outside the maker's domain falls back with a log line.
    if (!StartsWith(reply, "zielip=")) return fallback;
    std::string host = reply.substr(reply.find('=') + 1);
    host = host.substr(0, host.find('\r'));
    host = host.substr(0, host.find('\n'));
    if (!IsHostName(host)) return fallback;
    if (!RelayHostAccepted(host)) {
        WriteLog("Fernwartung: Zielrechner " + host + " gehört nicht zum Hersteller, " +
                 "verwendet wird " + fallback);
        return fallback;
    }
    return host;
}

std::string VncStartParameters() {
    // Without a password the server must not listen anywhere: "-rfbport 0" closes the IPv4
    // port only, the IPv6 one (5900) needs its own switch.
    return "-bg -forever -shared -nopw -quiet -rfbport 0 -rfbportv6 0";
}

bool VncServerRunsHere(const std::string& exeName) {
    const char* display = std::getenv("DISPLAY");
    // With DISPLAY set, only a server running for that display counts; without it, a process of
    // that name anywhere does.
    if (display == nullptr || *display == '\0') return IsProcessRunning(exeName);
    return platform::ProcessRunsForDisplay(exeName, display);
}

std::string VncConnectParameters(const std::string& host, int accessCode) {
    // The server answers every request in the one property the requests travel in; a request
    // sent before that answer (a stop right after the connect) would be overwritten by it. So
    // the connect waits for the answer.
    return "-sync -R connect:" + host + ":" + std::to_string(accessCode);
}

std::string VncStopParameters() {
    return "-R stop";
}

bool AccessCodeAccepted(int code) {
    // Accepts 2 to 65000; 0, 1 and negative codes are refused.
    return code > 1 && code <= 65000;
}

std::string ErrorScriptText(const std::string& exePath, const std::string& parameters) {
    std::string command = ShellQuoted(exePath);
    // The path and each element from SplitParameters are quoted separately, so spaces or quotes in
    // them cannot split or alter the command. The script removes its own file first, runs the
    // command, then waits for Enter; "|| :" keeps the read from failing the script when input is
    // closed.
    for (const std::string& arg : platform::SplitParameters(parameters))
        command += " " + ShellQuoted(arg);
    return "#!/bin/sh\n"
           "rm -f -- \"$0\"\n" +
           command +
           "\n"
           "printf '%s' 'Weiter mit der Eingabetaste ...'\n"
           "read -r _ || :\n";
}

bool WritePrivateScript(const std::string& path, const std::string& text) {
    // The temporary folder is the user's alone; an old script of the name goes first, and
    // the new one is made without following a link.
    ::unlink(path.c_str());
    platform::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (!fd.valid()) return false;
    // A failed write removes the partly written script. Mode 0700 lets only the owner read, write
    // and run it.
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
        if (n <= 0) {
            ::unlink(path.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

std::string TerminalProgram() {
    // x-terminal-emulator is preferred over xterm; an empty string means neither is on the search
    // path.
    for (const char* name : {"x-terminal-emulator", "xterm"})
        if (std::string path = platform::FindProgram(name); !path.empty()) return path;
    return {};
}

std::string FileSha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
    std::array<char, 65536> buffer{};
    // The file is read in 64 KiB blocks. The loop ends at end of file, where failbit is also set,
    // so only badbit counts as a read error; any failure gives an empty string.
    while (in) {
        in.read(buffer.data(), buffer.size());
        if (in.gcount() > 0 &&
            EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(in.gcount())) != 1)
            return {};
    }
    if (in.bad()) return {};
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return {};
    // Each byte becomes two lowercase hex digits, high nibble first, so a SHA-256 digest gives 64
    // characters that compare directly with the carried strings.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

namespace {

// The digest of data/x11vnc-setup.sh, the one installer the maker publishes.
std::vector<std::string>& CarriedDigests() {
    // The accessor and the test setter share this one list, which is built on first use.
    static std::vector<std::string> digests{
        "c97265fd9832c276bbaf5fcc39161140887305876e75598792a00abf2c5ed2ee"};
    return digests;
}

}  // namespace

const std::vector<std::string>& CarriedInstallerDigests() {
    return CarriedDigests();
}

void SetCarriedInstallerDigestsForTest(std::vector<std::string> digests) {
    // The list is replaced for the rest of the process, and InstallerDigestCarried uses it from
    // its next call on.
    CarriedDigests() = std::move(digests);
}

bool InstallerDigestCarried(const std::string& path) {
    const std::string digest = FileSha256(path);
    // A file that cannot be read or hashed is refused before any comparison.
    if (digest.empty()) return false;
    for (const std::string& carried : CarriedDigests())
        if (digest == carried) return true;
    return false;
}

}  // namespace tavo
