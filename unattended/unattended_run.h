#pragma once

#include <string>
#include <vector>

#include "install/install_choices.h"

namespace tavo {

// Exit status of an unattended run that ended with open lines ("kleinere Fehler").
inline constexpr int kExitOpenLines = 3;
// Exit status of a run that found nothing to do: the same version installed and complete,
// nothing installed to remove, the server already running.
inline constexpr int kExitNothingToDo = 4;

// True when the command line asks for a run without any window ("/silent", "/status").
bool IsUnattendedRun(const std::vector<std::string>& args);

// The unattended installation, update or removal: the switches and the answer file are
// checked before anything is written, then the same routines as the wizards run, every step
// line goes to standard output and every question gets a fixed answer. The exit status:
// 0 done, 3 done with open lines, 4 nothing to do, 1 a step failed or the run could not
// start, 2 a refused command line or answer file (the reason on standard error). "/check"
// runs every check and writes nothing; "/status" prints what is installed as JSON. args are the
// program's arguments without its own path.
int RunUnattended(const std::vector<std::string>& args);

// Records the choices of a wizard run in the file that "/saveanswers:FILE" names, if any.
void SaveAnswersIfAsked(const InstallChoices& choices);

}  // namespace tavo
