/*
 * Holds the checks behind the database page: which passwords the page accepts, and whether a
 * database server already answers on this PC. LocalServerPortTaken finds the port the local server
 * would use and probes it on loopback, leaving out the setup's own server. NoticeRunningServer
 * adds a log line to that probe and is what the wizard calls.
 */
#include "install/checks/database_page.h"

#include <algorithm>

#include "db/sql_database.h"
#include "foundation/log.h"
#include "install/checks/port_probe.h"
#include "install/server/server_port.h"

namespace tavo {

bool HasForbiddenPasswordCharacters(const std::string& password) {
    // A password is refused as soon as CleanIdentifier, called with false, changes it in any way;
    // the check compares whole strings and reports no position.
    return CleanIdentifier(password, false) != password;
}

bool UsesUpperCase(const std::string& password) {
    // Only the ASCII letters A to Z count, so a password whose only capitals are umlauts gets no
    // upper-case hint.
    return std::any_of(password.begin(), password.end(),
                       [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The text goes out unfilled: the port follows the "|" as the value for %a, and the caller's
// translation fills it in.
std::string LocalPortTakenText(int port) {
    return "Port %a ist auf diesem PC bereits belegt, hier läuft schon ein Datenbankserver. "
           "Wählen Sie \"Eine MySQL-Datenbank existiert bereits\"|" +
           std::to_string(port);
}

bool LocalServerPortTaken() {
    const int port = LocalServerPort(kDefaultServerPort);
    // The setup's own server, left running by an interrupted installation, is installed over.
    return PortAcceptsConnections(port) && !OwnServerHoldsPort(port);
}

bool NoticeRunningServer() {
    // The port is looked up here only for the log line; LocalServerPortTaken looks it up again for
    // the probe itself.
    const int port = LocalServerPort(kDefaultServerPort);
    if (!LocalServerPortTaken()) return false;
    WriteLog("Datenbankserver auf diesem PC gefunden: Port " + std::to_string(port) +
             " nimmt Verbindungen an");
    return true;
}

}  // namespace tavo
