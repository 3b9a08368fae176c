#pragma once

#include <string>

namespace tavo {

// "Teil 2", the installed product's own configuration ("/setup"), started as root only as
// what the setup wrote into programDir: the program is opened and checked by descriptor
// (platform/trusted_program.h) and started through it. A program that another account could
// have put there or changed is not started, and the user is told why.

// The wizard's start: detached, in the program folder; false (with a notice) when refused
// or not started.
bool StartSecondPart(const std::string& programDir);

// The unattended run's: "/setup /silent", waited for, with its step line; true when the
// product answered 0.
bool RunSecondPart(const std::string& programDir);

}  // namespace tavo
