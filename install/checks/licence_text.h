#pragma once

#include <string>

namespace tavo {

// The licence agreement as the memo shows it, from the HTML-like text of its block: the body
// up to "$ende$", headings followed by a dashed line, "<hr>" as a line of "=", one paragraph a
// line (its line breaks become blanks).
std::string LicenceMemoText(std::string html);

}  // namespace tavo
