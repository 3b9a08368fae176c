#pragma once

#include <string>

namespace tavo {

// The database login the product will use. The password lives only in memory: it is never
// logged and reaches a file only through the login settings file (mode 0600).
struct DatabaseLogin {
    std::string host = "localhost";
    int port = 3306;
    std::string user = "root";
    std::string password;
};

// The links the program installation creates (entries of the options list).
struct LinkOptions {
    bool startMenu = true;
    bool desktop = true;
    bool autostart = true;
    bool allUsers = true;
};

// Everything the user chose in the installation wizard. The installation routines take this,
// never widgets, so they run the same with and without a window.
struct InstallChoices {
    bool installProgram = true;
    std::string programDir;     // with trailing "/"
    bool installServer = true;  // false: an existing server is used
    std::string serverDir;      // with trailing "/"
    DatabaseLogin login;
    LinkOptions options;
};

}  // namespace tavo
