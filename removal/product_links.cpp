#include "removal/product_links.h"

#include "foundation/translate.h"
#include "platform/names.h"
#include "setup/setup_state.h"

namespace tavo {

std::vector<std::string> ProductLinkNames(bool inMenuGroup) {
    // The links carry the product's name without its version, as the installation named them.
    const std::string& product = SetupState.longName;
    std::vector<std::string> names{platform::LinkName(product)};
    if (!inMenuGroup) return names;
    for (const std::string& name :
         {TranslateText("Homepage besuchen"), TranslateText("Hilfe anzeigen"),
          TranslateText("Fernwartung aufrufen"), TranslateText("Datenbank reparieren"),
          TranslateText("%a mit Logmodus|" + product), TranslateText("%a entfernen|" + product)})
        names.push_back(platform::LinkName(name));
    return names;
}

}  // namespace tavo
