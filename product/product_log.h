#pragma once

namespace tavo {

// In log mode ("/L") the product writes its log as "Tavo.log" beside itself, where the
// uninstall list expects it; what the start has logged so far moves there. A folder the
// user may not write to keeps the log where the start put it.
void UseProductLogFile();

}  // namespace tavo
