#pragma once

#include "wizard/install_choices.h"

namespace tavo {

// The installation routine: the client library and the database server (unless an existing
// server is used), then the program, then the closing lines of the step list. False only when
// a whole sub-step failed; what was done so far stays in place.
bool RunInstallation(const InstallChoices& choices);

}  // namespace tavo
