#pragma once

#include <string>

namespace tavo {

// Removes the product: waits until it no longer runs, deletes what its install.log lists,
// its links with the menu files and icon they need, and its uninstall entry, each with its
// step lines. False only when the user gives up while the product still runs.
bool RemoveProgram();

// Asks until the product no longer runs; false when the user gives up. The wizard asks
// before anything is removed, so a cancel leaves the product with its database.
bool ProductClosedForRemoval();

// The product's links: autostart, start menu and desktop, and the product-line folders,
// which go only when nothing but our links was in them.
void RemoveLinks();
void RemoveLink(const std::string& caption, const std::string& folder);
void RemoveFolderLink(const std::string& name, const std::string& folder);

}  // namespace tavo
