#pragma once

namespace tavo {

// The port the local database server listens on: 3306, or the port that TAVO_SERVER_PORT
// gives tests and the demo (a whole number from 1 to 65535; anything else is ignored).
int LocalServerPort();

}  // namespace tavo
