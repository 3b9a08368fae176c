#pragma once

#include <string>
#include <vector>

namespace tavo {

class tSQL_database;

// One table of the product's database, checked and, when damaged, repaired by what its
// engine allows: MyISAM and Aria with REPAIR TABLE (from the table definition when the index
// cannot be used), InnoDB by rebuilding it from its primary index (ALTER TABLE ... FORCE, or
// dropping and adding the damaged indexes when InnoDB refuses that). A repair that lost
// records, or a table whose records cannot be read, is no success.
struct TableRepair {
    bool checked = false;   // CHECK TABLE ran
    bool damaged = false;   // and did not answer OK
    bool repaired = false;  // damaged, and sound again with every record
    std::string failure;    // German, empty unless a check or repair failed
};

// Checks table on the session's current database; messages of the server other than OK go to
// notes, as do the record counts before and after an InnoDB repair.
TableRepair CheckAndRepairTable(tSQL_database& db, const std::string& table,
                                std::vector<std::string>& notes);

}  // namespace tavo
