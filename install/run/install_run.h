#pragma once

#include "install/install_choices.h"

namespace tavo {

class TLaufbalken;

// The installation routine: the client library and the database server (unless an existing
// server is used), then the program, then the closing lines of the step list. False only when
// a whole sub-step failed; what was done so far stays in place. progress, when given, follows
// the unpacking of the server. Each part's uninstall entry stays marked as an installation in
// progress until that part has finished; with secondPartFollows the product's mark stays
// until the caller has run the product's second part and calls FinishProductInstallation.
bool RunInstallation(const InstallChoices& choices, TLaufbalken* progress = nullptr,
                     bool secondPartFollows = false);

// The product's installation is complete: its entry loses the mark of a run in progress.
// False, with an error line naming the cause, when the mark stays.
bool FinishProductInstallation();

// The choices as the routine carries them out: with a server of its own, the product's login
// names the port that server really listens on.
InstallChoices ChoicesForRun(const InstallChoices& choices);

}  // namespace tavo
