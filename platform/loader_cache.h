#pragma once

#include <optional>
#include <set>
#include <string>

namespace tavo::platform {

// The shared-library names (sonames) the system's loader resolves from its cache, as
// `ldconfig -p` shows it, for programs of this machine's own kind (for example x86-64).
// Nothing when the cache cannot be read.
std::optional<std::set<std::string>> LoaderCacheSonames();

// The same from the text `ldconfig -p` prints.
std::set<std::string> ParseLoaderCache(const std::string& text);

}  // namespace tavo::platform
