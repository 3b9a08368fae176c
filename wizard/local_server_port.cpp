/*
 * Reads the local server port from TAVO_SERVER_PORT, falling back to 3306.
 */
#include "wizard/local_server_port.h"

#include <cstdlib>
#include <string>

namespace tavo {

int LocalServerPort() {
    constexpr int kDefaultPort = 3306;
    const char* value = std::getenv("TAVO_SERVER_PORT");
    if (!value || !*value) return kDefaultPort;
    const std::string text = value;
    // With at most five plain digits, stoi cannot throw. For example, "70000" passes this check,
    // fails the range test and yields 3306.
    if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return kDefaultPort;
    const int port = std::stoi(text);
    return port >= 1 && port <= 65535 ? port : kDefaultPort;
}

}  // namespace tavo
