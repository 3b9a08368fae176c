#pragma once

#include <string>

namespace tavo {

// Checks the setup's own file against the SHA-256 digests its build recorded, before any
// window or file is made. A damaged file is refused with a fatal message that names the
// damaged parts and asks for a fresh download. True when the file is intact.
bool CheckSetupIntegrity();

// The text of that message for the given parts ("Programm", payload names), with its value.
std::string DamagedSetupMessage(const std::string& parts);

}  // namespace tavo
