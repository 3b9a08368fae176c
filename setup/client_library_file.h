#pragma once

#include <string>

namespace tavo {

// The client library in the temporary folder: a file there is used only when its content
// equals the carried library (its size alone proves nothing: anyone could have put a file
// of that size there); any other is replaced by the carried one, without following a link
// at its name. True when the library is loaded; a library that cannot be replaced, written
// or loaded ends the program through a fatal message.
bool EnsureClientLibrary();

// Where EnsureClientLibrary places the library.
std::string ClientLibraryPath();

}  // namespace tavo
