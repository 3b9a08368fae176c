/*
 * Turns the HTML-like licence block into plain memo text. The body is cut out and the end marker
 * and everything after it are dropped. A fixed table of replacements then rewrites the tags and
 * entities. Last, TakeBefore splits the rest into paragraphs, and each paragraph is flattened onto
 * one line.
 */
#include "install/checks/licence_text.h"

#include "foundation/text.h"

namespace tavo {
namespace {

// The part of text before the separator (all of it when there is none), removed with it.
std::string TakeBefore(std::string& text, const std::string& separator) {
    const size_t at = text.find(separator);
    std::string part = text.substr(0, at);
    // Without a separator, the whole text is taken and removed, which is what ends the paragraph
    // loop.
    text.erase(0, at == std::string::npos ? text.size() : at + separator.size());
    return part;
}

}  // namespace

std::string LicenceMemoText(std::string t) {
    const size_t body = t.find("body>");
    // 5 is the length of "body>", so the cut also removes the end of the "<body>" tag.
    if (body != std::string::npos) t.erase(0, body + 5);
    t = t.substr(0, t.find("$ende$"));

    const std::string sep = "\r\n" + RepeatText("- ", 33);
    const std::pair<const char*, std::string> replacements[] = {
        {"Fehler melden", ""}, {"<h2>", ""},
        {"</h2>", sep},        {"<h3>", ""},
        {"</h3>", sep},        {"<h4>", ""},
        {"</h4>", ""},         {"&quot;", "\""},
        {"$hoch$", ""},        {"<hr>", RepeatText("=", 60)},
    };
    // Each replacement runs over the whole text, one after another in the table's order.
    for (const auto& [old, replacement] : replacements) ReplaceAll(t, old, replacement);

    std::string r;
    while (!t.empty()) {
        // Text outside paragraphs is kept as it is; the next "</p>" closes the paragraph, or the
        // text ends it.
        r += TakeBefore(t, "<p>");
        std::string p = TakeBefore(t, "</p>");
        ReplaceAll(p, "\r\n", " ");
        // Trimming after every paragraph keeps blanks and line breaks off only the two ends of the
        // result.
        r = Trim(r + p);
    }
    return r;
}

}  // namespace tavo
