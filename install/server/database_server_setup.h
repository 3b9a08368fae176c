#pragma once

#include <set>
#include <string>
#include <vector>

#include "install/install_choices.h"

namespace tavo {

class TLaufbalken;

// Installs the carried database server into choices.serverDir: a copy of the setup as its
// uninstaller, the server tree from the setup's archive, the uninstall list install.log,
// my.ini, the service "MySQL5", root's password and the uninstall entry "MySQL5". Every
// step is a line of the step list. The server first starts without its network and is
// opened only once root has its password; databases already in the folder are kept and
// entered with the password as typed. False when the service account cannot reach the
// folder, when unpacking failed (or was cancelled) and when root could not be secured (the
// server is then stopped and its service removed); the other steps' failures are error
// lines and the installation goes on. progress, when given, follows the unpacking.
bool InstallDatabaseServer(const InstallChoices& choices, TLaufbalken* progress = nullptr);

// What the installation would refuse in an existing server folder before writing (a folder
// of another account, or one others may change), or empty; databases it would take over are
// told in a step line. Reads only (for "/check").
std::string ServerFolderProblem(const std::string& serverDir);

// Whether the server folder's data folder already holds databases (anything at all): they
// are kept, never replaced by the archive's.
bool HoldsDatabases(const std::string& serverDir);
// Whether the server of this folder has ever started (files it makes in its data folder).
bool ServerHasRun(const std::string& serverDir);

// The folders the uninstall list of serverDir names first, in this order.
std::vector<std::string> ServerListFolders(const std::string& serverDir);

// What one installation did in the server folder, as paths relative to it ("bin/mysqld"):
// the folders that were there before it began and the files it wrote.
struct ServerFolderWork {
    std::set<std::string> foldersBefore;  // "" for the server folder itself
    std::set<std::string> writtenFiles;
};
// The folders below serverDir (and "" for itself) as they are now, links not followed.
std::set<std::string> ExistingServerFolders(const std::string& serverDir);

// What the running server needs of its folder: the folders it expects, its data (and its
// temporary folder) without rights for group and others, and, for a setup run as root, what
// the installation wrote or made readable for the service account. Files and folders that
// were there before keep their modes. Everything by descriptors, never through a link.
// False when a folder could not be made.
bool PrepareServerFolder(const std::string& serverDir, const ServerFolderWork& work);

// For a setup run as root: gives the data, temporary and files folders and the server's log
// to the account the service runs under, once that account exists. Otherwise only makes the
// log. True when there was nothing to give.
bool GiveServerFolders(const std::string& serverDir, const std::string& serviceName);

// The folder the server keeps its temporary files in: the setup's own when the server runs
// under the setup's account, else a folder of the service account inside serverDir.
std::string ServerTempDir(const std::string& serverDir);

}  // namespace tavo
