#pragma once

#include <string>

namespace tavo {

// What the stand-in product does with its database, as its switches ask: "/setup" creates
// the database "wexa" with its tables, "/repair" checks and repairs them (from the table
// definition when the index cannot be used), reports every message of the server, and fails
// a repair that lost records, naming the counts. Both connect with
// the login of the settings file beside the program, through the client library beside it
// (taken from the setup copy there when missing).
struct ProductResult {
    bool ok = false;
    std::string text;  // German, for the window and the log; never the password
};

inline constexpr char kProductDatabase[] = "wexa";

ProductResult SetupDatabase(const std::string& programDir);
ProductResult RepairDatabase(const std::string& programDir);

}  // namespace tavo
