#pragma once

#include <string>

namespace tavo {

// The database server's own log, R/var/log/tavo/<service>.log: the file the supervisor gives
// the server as its output and the one the server writes itself (log_error), also under
// systemd, where its output would go to the journal. logrotate rotates it by a rule of its
// own, R/etc/logrotate.d/tavo-<service>, that copies the file and empties it in place: the
// server and the supervisor keep their descriptors, which append at its new end, so the
// server needs no signal and never writes into the rotated copy.
std::string ServerLogFile(const std::string& serviceName);
std::string ServerLogRotateRuleFile(const std::string& serviceName);
std::string ServerLogRotateRule(const std::string& logFile);

// Makes the log file (or keeps it) for the account the server runs under: a regular file of
// one name, not a link, mode 0640, given to account when one is named and the setup runs as
// root. False when it cannot be made so.
bool PrepareServerLogFile(const std::string& logFile, const std::string& account);

// Writes the rule (replacing an older one whole), and removes it; true when done or, for the
// removal, when there was none.
bool WriteServerLogRotateRule(const std::string& serviceName);
bool RemoveServerLogRotateRule(const std::string& serviceName);

}  // namespace tavo
