#pragma once

#include <string>
#include <string_view>

namespace tavo::platform {

// Language and date settings of the user and of the system, as the locale tells them.

// The user's language setting: the first of LC_ALL, LC_MESSAGES and LANG that is set;
// empty when none is.
std::string UserLanguageLocale();

// The system's default locale: LANG of R/etc/default/locale, else of R/etc/locale.conf;
// empty when neither sets it.
std::string SystemLanguageLocale();

// The value of one "KEY=value" line of a locale settings file, without quotation marks.
std::string LocaleSettingValue(std::string_view content, std::string_view key);

// The language name of a locale ("German (Germany)") from the locale's own identification;
// the locale's name itself when it is not installed here; empty for an empty, C or POSIX
// locale.
std::string LanguageNameOf(const std::string& locale);

// The short date format of the user's LC_TIME in the component library's format letters
// ("dd.mm.yyyy"); under the C or POSIX locale the German one.
std::string ShortDateFormat();

// A strftime date pattern ("%d.%m.%Y") in the library's format letters ("dd.mm.yyyy").
std::string DateFormatOfPattern(std::string_view pattern);

}  // namespace tavo::platform
