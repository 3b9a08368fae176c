#pragma once

#include <string>

#include "setup/installed_product.h"

namespace tavo {

// What the stand-in product does with its database, as its switches ask: "/setup" creates
// the database "wexa" with its tables, "/repair" checks them and repairs the damaged ones as
// their engine allows (MyISAM with REPAIR TABLE, InnoDB rebuilt from its primary index),
// reports every message of the server and the records before and after, and fails a repair
// that lost records, naming the counts. Both connect with the login of the settings file
// beside the program, through the client library beside it (taken from the setup copy there
// when missing).
struct ProductResult {
    bool ok = false;
    std::string text;  // German, for the window and the log; never the password
};

inline constexpr const char* kProductDatabase = kProductDatabaseName;

ProductResult SetupDatabase(const std::string& programDir);
ProductResult RepairDatabase(const std::string& programDir);

}  // namespace tavo
