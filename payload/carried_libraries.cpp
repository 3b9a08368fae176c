/*
 * Deletes carried shared libraries from the server tree's lib/ folder whenever the system loader
 * cache lists the same soname, and logs each removal and each failed removal.
 */
#include "payload/carried_libraries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "foundation/log.h"
#include "platform/loader_cache.h"

namespace tavo {

SystemLibraryLookup LoaderCacheLookup() {
    // The cache is read once, when the lookup is made, and the shared set outlives every copy of
    // the returned function; an unreadable cache gives an empty set, which answers false for every
    // name.
    auto names = std::make_shared<std::set<std::string>>(
        platform::LoaderCacheSonames().value_or(std::set<std::string>{}));
    return [names](const std::string& soname) { return names->count(soname) > 0; };
}

std::vector<std::string> RemoveSystemProvidedLibraries(const std::string& serverDir,
                                                       const SystemLibraryLookup& systemHas) {
    namespace fs = std::filesystem;
    // The carried libraries lie in lib/ under their sonames (the plugin folder is no library).
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable folder sets ec and yields no names, so nothing is removed.
    for (const auto& item : fs::directory_iterator(serverDir + "lib/", ec)) {
        const std::string name = item.path().filename().string();
        // Any regular file with ".so" anywhere in its name counts, so versioned names such as
        // libz.so.1 match.
        if (item.is_regular_file(ec) && name.find(".so") != std::string::npos)
            names.push_back(name);
    }
    // Sorting fixes the order of removals and log lines.
    std::sort(names.begin(), names.end());
    std::vector<std::string> removed;
    for (const std::string& name : names) {
        if (!systemHas(name)) continue;
        const std::string path = serverDir + "lib/" + name;
        // A file that cannot be unlinked is logged and left out of the returned list.
        if (::unlink(path.c_str()) == 0) {
            WriteLog("Bibliothek des Systems verwendet, mitgebrachte entfernt: " + path);
            removed.push_back(path);
        } else {
            WriteLog("Mitgebrachte Bibliothek nicht entfernt: " + path);
        }
    }
    return removed;
}

}  // namespace tavo
