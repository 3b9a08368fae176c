#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavo {

// Remote support without a window: where the VNC server is, what the support page answers,
// the server's command lines and the check of a downloaded installer.

inline constexpr char kVncExeName[] = "x11vnc";
// An uninstaller the maker's installer puts next to the server; a packaged server has none.
inline constexpr char kVncUninstallerName[] = "x11vnc-uninstall";
inline constexpr char kVncBuiltInRelayHost[] = "fernwartung.zelvo.de";
inline constexpr char kVncVendorWebAddress[] = "https://github.com/LibVNC/x11vnc";
inline constexpr char kVncInstallerRequest[] = "/download/x11vnc-setup.sh";
inline constexpr char kVncInstallerFileName[] = "x11vnc-setup.sh";
inline constexpr char kSupportPageRequest[] = "/php/fernwartung.php";
// What the two replies may weigh: the page is one line, the installer a small program.
inline constexpr std::int64_t kSupportPageMaxBytes = 8 * 1024;
inline constexpr std::int64_t kVncInstallerMaxBytes = 8 * 1024 * 1024;

// What a search for the server found; all empty when nothing.
struct VncLocation {
    bool found = false;
    std::string exePath;
    std::string uninstallerPath;
    std::string folder;
};

// The folder of a registered command line: a quoted program is cut to its quoted part; then
// everything up to and including the last "/" (or "\").
std::string VncFolderOfCommand(const std::string& commandLine);
// The folders to look in, in order: the uninstall entries' "InstallLocation" and
// "Inno Setup: App Path", the registered open commands, then every PATH folder.
std::vector<std::string> VncCandidateFolders();
// The server in one folder (ending in "/").
VncLocation CheckVNCDir(const std::string& folder);
// The first candidate folder that holds the server.
VncLocation FindVncInstallation();

// The relay host of the support page's reply "zielip=" + host + CR LF (key in exactly this
// case); any other reply gives the fallback. A host with characters a host name cannot hold
// counts as no reply, so nothing odd reaches the server's command line; a host outside the
// maker's domain (RelayHostAccepted) gets no screen either.
std::string RelayHostFromReply(const std::string& reply, const std::string& fallback);

// The server's command lines: start in the background on the current display (listening on
// no port, reverse connections only), ask the running server to connect out (returning once
// the server has taken the request), stop it.
std::string VncStartParameters();
// Whether a server of that program file serves the display this process shows on (any
// server, where no display is named).
bool VncServerRunsHere(const std::string& exeName);
std::string VncConnectParameters(const std::string& host, int accessCode);
std::string VncStopParameters();
// The access code is a port the technician gives by telephone: 2 to 65000.
bool AccessCodeAccepted(int code);

// The script that runs the connect in a terminal and keeps it open until Enter; it removes
// itself once the shell has read it.
std::string ErrorScriptText(const std::string& exePath, const std::string& parameters);
// Writes text as a new file of the user alone (0700, no link followed, an old file of the
// name replaced); false when it cannot be written.
bool WritePrivateScript(const std::string& path, const std::string& text);
// The terminal program that runs a script ("x-terminal-emulator", then "xterm"); empty
// when none is installed.
std::string TerminalProgram();

// The lower-case hex SHA-256 of a file; empty when it cannot be read.
std::string FileSha256(const std::string& path);
// The SHA-256 digests of the installers the maker publishes, carried by the setup itself
// (never fetched): data/x11vnc-setup.sh beside this file.
const std::vector<std::string>& CarriedInstallerDigests();
// Tests put the digest of their own installer in place of the carried ones.
void SetCarriedInstallerDigestsForTest(std::vector<std::string> digests);
// True only when the file's SHA-256 is one the setup carries.
bool InstallerDigestCarried(const std::string& path);

}  // namespace tavo
