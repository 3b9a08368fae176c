#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// Each clause of a statement on a line of its own (" WHERE " becomes " \r\nWHERE ", any
// case); with a prefix: prefix, CR LF, ">", CR LF, then the statement.
std::string FormatStatement(const std::string& statement, const std::string& prefix = {});

// The date-time of a date or time text of the server or the user (H:MM, HH:MM, HH:MM:SS,
// DD.MM.YY, YYYY-MM-DD, DD.MM.YYYY, YYYY-MM-DD HH:MM:SS); -1.0 for any other text. Years
// before 1900 (the zero date too) give a date part of 0.
double ParseDateTimeText(std::string_view text);

// The statement with the values of password literals replaced by "***" (after PASSWORD,
// PASSWORD(, PASSWORD = and IDENTIFIED BY), and the values that were hidden, so that a
// server message quoting them can be cleaned as well.
std::string HideSecrets(std::string_view statement, std::vector<std::string>* secrets = nullptr);

// The text with every occurrence of the secrets replaced by "***".
std::string HideValues(std::string text, const std::vector<std::string>& secrets);

// A number text of the server ("." decimal point) with the given decimals, grouped with the
// regional separators; -1 decimals (or the library's "not fixed") keep the digits as they
// are. Empty when the text is no number.
std::string FormatDecimalText(std::string_view text, int decimals);
std::string FormatFloatText(std::string_view text, int decimals);

}  // namespace tavo
