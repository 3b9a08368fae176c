#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavo {

// Whether the system provides a library of this soname itself.
using SystemLibraryLookup = std::function<bool(const std::string& soname)>;

// The lookup through the system loader's cache (`ldconfig -p`); it knows nothing when the
// cache cannot be read, so then every carried library stays.
SystemLibraryLookup LoaderCacheLookup();

// The carried database server brings every library it links (its run path points at its
// own lib/), but it should use the system's copy of every library the system has, so that
// the system's security updates reach it. Called right after the server tree is extracted:
// removes each carried library in serverDir + "lib/" whose soname the system provides; the
// rest (what the system lacks) stays and is used from the tree. Returns the removed files.
// The removed files stay on the uninstall list; removal there passes over missing files.
std::vector<std::string> RemoveSystemProvidedLibraries(const std::string& serverDir,
                                                       const SystemLibraryLookup& systemHas);

}  // namespace tavo
