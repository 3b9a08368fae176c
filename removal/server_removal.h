#pragma once

#include <string>

namespace tavo {

// Removes the local database server: stops and deletes the service "MySQL5" (with the
// account the setup created for it, unless the databases stay: then the account stays with
// them, on record for a later installation), deletes the files of the server folder's
// install.log, with removeData also the databases and everything the server itself wrote
// into its data folder, removes the emptied folders and the server's uninstall entry. Every
// action is a step line; false only when the account of kept databases could not be kept
// (nothing is removed then).
bool RemoveDatabaseServer(const std::string& serverPath, bool removeData);

// Removes one folder when it is empty and says so in a step line.
void RemoveEmptyDirectory(const std::string& dir);

}  // namespace tavo
