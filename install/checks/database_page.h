#pragma once

#include <string>

namespace tavo {

// The password rules of the database page beyond the field's own length limit: only
// A-Z, a-z, 0-9 and "_" (what survives as an identifier); upper case is allowed but hinted.
bool HasForbiddenPasswordCharacters(const std::string& password);
bool UsesUpperCase(const std::string& password);

// The status line's error while the local server's port is taken on this PC (unfilled).
std::string LocalPortTakenText(int port);

// True while something accepts connections on the port the local server would use.
bool LocalServerPortTaken();

// The wizard's look for a database server that already runs on this PC: true, with a log
// line, when one answers on the local server's port.
bool NoticeRunningServer();

}  // namespace tavo
