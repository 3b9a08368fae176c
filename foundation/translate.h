#pragma once

#include <string>
#include <string_view>

namespace tavo {

// Fills the placeholders of a message text just before it is shown. A text carries "%a",
// "%b", ... and, behind a "|" (or the character 7 when the first "|" stands before "%a"),
// the values for them: "Verzeichnis %a existiert|/opt/Tavo/" gives the sentence with the
// path in place. Placeholders without a value stay; texts without "%a" come back unchanged.
// The context ("zeit", "system", ...) names the text's area for a translation table this
// system does not have; every text is German already.
// A "|" inside a value (legal in file names) is protected by MessageValue so that it stays
// part of its value; TranslateText restores it.
std::string TranslateText(std::string_view text, std::string_view context = {});

// A value as it is joined behind a message text: "Datei %a fehlt|" + MessageValue(path).
std::string MessageValue(std::string_view value);

// The text with protected "|" written as "|" again, as the log shows it.
std::string ReadableText(std::string_view text);

}  // namespace tavo
