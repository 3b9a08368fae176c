#pragma once

#include <string>
#include <vector>

namespace tavo {

// The names of the links the installation writes, with the link extension: in the desktop
// and autostart folders only the product's own, in the menu group also the links of its
// help, home page and service. The removal deletes no other file of the link folders.
std::vector<std::string> ProductLinkNames(bool inMenuGroup);

}  // namespace tavo
