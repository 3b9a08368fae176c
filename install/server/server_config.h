#pragma once

#include <optional>
#include <string>

namespace tavo {

// A path as my.ini takes it: "/" between the levels, in double quotes when it holds a blank.
std::string ConfigPath(const std::string& path);

// The one folder in which the server reads and writes files for SQL (secure_file_priv): the
// service account's alone, so that LOAD_FILE and SELECT ... INTO OUTFILE reach nothing else.
std::string ServerFilesDir(const std::string& serverDir);

// Adjusts serverDir + "my.ini" in its [mysqld] section: language (and lc-messages-dir),
// basedir, datadir, tmpdir, the sizes and timeouts the product needs, the folder for SQL's
// files and the interfaces it listens on (every one, for the product's PCs), keys that exist
// replaced in place; [client] gets the server's port and socket. With a port override the
// server gets that port and listens on 127.0.0.1 only. Reports through AddStep; true when
// the file was saved. With tls the server gets its certificate, key and authority.
bool WriteServerConfig(const std::string& serverDir, const std::string& tempDir,
                       std::optional<int> portOverride, bool tls = false);

// Whether the server takes connections over the network at its next start. Without the
// network it is reached only through its socket in the data folder, which only its own
// account (and root) can enter. The socket is named in either case. True when saved.
bool SetServerNetworking(const std::string& serverDir, bool on);

}  // namespace tavo
