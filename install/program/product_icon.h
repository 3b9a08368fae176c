#pragma once

#include <string>

#include "setup/installed_product.h"

namespace tavo {

// The product's icon (kProductIconName), which its links name: a scalable icon of the icon
// theme, installed for all users or for the installing user.
const std::string& ProductIconSvg();

// Installs the icon (replacing an older one); the name the links give, or empty when it
// could not be installed (the links then show the desktop's default icon).
std::string InstallProductIcon(bool allUsers);

}  // namespace tavo
