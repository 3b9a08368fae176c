#include "install/program/product_icon.h"

#include "foundation/log.h"
#include "platform/desktop_user.h"
#include "platform/menu_group.h"

namespace tavo {

const std::string& ProductIconSvg() {
    // A blue tile with a white "T" joined to two nodes: the product connects people.
    static const std::string svg = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <rect x="2" y="2" width="60" height="60" rx="12" ry="12" fill="#1d5fa8"/>
  <rect x="14" y="14" width="36" height="8" rx="2" fill="#ffffff"/>
  <rect x="28" y="14" width="8" height="34" rx="2" fill="#ffffff"/>
  <circle cx="16" cy="48" r="5" fill="#f2b632"/>
  <circle cx="48" cy="48" r="5" fill="#f2b632"/>
  <path d="M16 48 H48" stroke="#f2b632" stroke-width="3"/>
</svg>
)svg";
    return svg;
}

std::string InstallProductIcon(bool allUsers) {
    const std::string folder = platform::ScalableIconFolder(allUsers);
    const std::string file = folder + kProductIconName + ".svg";
    // The user's icon and the folders made for it are the user's, also when root writes them.
    if (!platform::SaveOwnedFile(file, ProductIconSvg(), 0644)) {
        WriteLog("Programmsymbol nicht gespeichert: " + file);
        return {};
    }
    WriteLog("Programmsymbol gespeichert: " + file);
    return kProductIconName;
}

}  // namespace tavo
