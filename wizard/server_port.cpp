/*
 * Reads a port override from TAVO_SERVER_PORT and otherwise returns the port passed in.
 */
#include "wizard/server_port.h"

#include <cstdlib>
#include <string>

#include "foundation/log.h"

namespace tavo {

std::optional<int> ServerPortOverride() {
    const char* value = std::getenv("TAVO_SERVER_PORT");
    if (!value || !*value) return std::nullopt;
    const std::string text = value;
    // At most five digits, so stoi cannot overflow; "70000" passes here and fails the range check.
    if (text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos) {
        const int port = std::stoi(text);
        if (port >= 1 && port <= 65535) return port;
    }
    WriteLog("TAVO_SERVER_PORT ist kein Port und bleibt unbeachtet: " + text);
    return std::nullopt;
}

int LocalServerPort(int chosen) {
    return ServerPortOverride().value_or(chosen);
}

}  // namespace tavo
