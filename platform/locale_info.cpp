/*
 * Reads the language and date settings that a Linux locale carries. The user's setting comes from
 * the environment and the system's from the settings files below the root that UnderRoot adds. A
 * readable language name comes from glibc's identification category, and the short date format
 * from LC_TIME. LocaleSettingValue and DateFormatOfPattern work on plain text, so they can be fed
 * file contents or patterns directly. The other functions gather that text from files, or from a
 * locale opened with newlocale that they free again before returning.
 */
#include "platform/locale_info.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/regional.h"
#include "platform/root.h"

namespace tavo::platform {
namespace {

bool IsPlainLocale(const std::string& name) {
    // "C.UTF-8" and other "C." names count as plain too, so they get no language name and the
    // fixed date format.
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// A missing or unreadable file gives an empty text, which callers treat like a file without the
// setting.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

}  // namespace

std::string UserLanguageLocale() {
    // An empty variable counts as unset, so LC_ALL="" still lets LC_MESSAGES or LANG decide.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) return value;
    }
    return {};
}

std::string LocaleSettingValue(std::string_view content, std::string_view key) {
    std::istringstream lines{std::string(content)};
    for (std::string line; std::getline(lines, line);) {
        const std::string trimmed = Trimmed(line);
        // The key must open the trimmed line and be followed directly by '=', so for key LANG
        // neither "LANG = x" nor "LANGUAGE=x" matches.
        if (trimmed.size() <= key.size() || trimmed.compare(0, key.size(), key) != 0 ||
            trimmed[key.size()] != '=')
            continue;
        // The first matching line wins even when its value is empty, so a line "LANG=" ends the
        // search with an empty result.
        std::string value = Trimmed(std::string_view(trimmed).substr(key.size() + 1));
        // Quotation marks go only when both ends carry the same one: "de_DE.UTF-8" in double
        // quotes gives de_DE.UTF-8, while a lone quotation mark stays.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::string SystemLanguageLocale() {
    for (const char* file : {"/etc/default/locale", "/etc/locale.conf"}) {
        const std::string value = LocaleSettingValue(FileText(UnderRoot(file)), "LANG");
        if (!value.empty()) return value;
    }
    return {};
}

std::string LanguageNameOf(const std::string& locale) {
    if (IsPlainLocale(locale)) return {};
    const locale_t loc = ::newlocale(LC_IDENTIFICATION_MASK, locale.c_str(), locale_t{});
    // A locale that newlocale cannot load, such as one not generated on this machine, is shown
    // under its own name.
    if (!loc) return locale;
    // Both texts are copied into strings before freelocale, since the pointers nl_langinfo_l
    // returns belong to the locale object.
    std::string name = ::nl_langinfo_l(_NL_IDENTIFICATION_LANGUAGE, loc);
    const std::string territory = ::nl_langinfo_l(_NL_IDENTIFICATION_TERRITORY, loc);
    ::freelocale(loc);
    if (name.empty()) return locale;
    // A territory of "ISO" is left off; otherwise "German" and "Germany" give "German (Germany)".
    if (!territory.empty() && territory != "ISO") name += " (" + territory + ")";
    return name;
}

std::string DateFormatOfPattern(std::string_view pattern) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A lone '%' at the end of the pattern is copied as it is.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        switch (pattern[++i]) {
            case 'd':
                out += "dd";
                break;
            case 'e':
                out += "d";
                break;
            case 'm':
                out += "mm";
                break;
            case 'b':
            case 'h':
                out += "mmm";
                break;
            case 'B':
                out += "mmmm";
                break;
            case 'y':
                out += "yy";
                break;
            case 'Y':
                out += "yyyy";
                break;
            case 'a':
                out += "ddd";
                break;
            case 'A':
                out += "dddd";
                break;
            case '%':
                out += '%';
                break;
            default:
                // Any other conversion passes through with its '%', so "%d.%m.%y %H" becomes
                // "dd.mm.yy %H".
                out += pattern.substr(i - 1, 2);
        }
    }
    return out;
}

std::string ShortDateFormat() {
    const std::string name = LocaleNameFor("LC_TIME");
    // Plain locales and locales that newlocale cannot load both fall back to "dd.mm.yyyy".
    if (IsPlainLocale(name)) return "dd.mm.yyyy";
    const locale_t time = ::newlocale(LC_TIME_MASK, name.c_str(), locale_t{});
    if (!time) return "dd.mm.yyyy";
    const std::string format = DateFormatOfPattern(::nl_langinfo_l(D_FMT, time));
    ::freelocale(time);
    return format;
}

}  // namespace tavo::platform
