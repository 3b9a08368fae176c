#pragma once

#include "wizard/install_choices.h"

namespace tavo {

class TLaufbalken;

// The installation routine: the client library and the database server (unless an existing
// server is used), then the program, then the closing lines of the step list. False only when
// a whole sub-step failed; what was done so far stays in place. progress, when given, follows
// the unpacking of the server.
bool RunInstallation(const InstallChoices& choices, TLaufbalken* progress = nullptr);

// The choices as the routine carries them out: with a server of its own, the product's login
// names the port that server really listens on.
InstallChoices ChoicesForRun(const InstallChoices& choices);

}  // namespace tavo
