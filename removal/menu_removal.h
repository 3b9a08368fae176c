#pragma once

namespace tavo {

// What the links need besides themselves, for all users and for the user: the menu group's
// menu file and directory entry, and the product's icon, each with its step lines. A group's
// files stay while its folder still holds a link (of the sibling product); they then no
// longer name the product's icon, which goes with the product.
void RemoveMenuFiles();

}  // namespace tavo
