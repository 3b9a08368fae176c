/*
 * Turns statement text and server values into display text. FormatStatement breaks a statement
 * before its main clauses for reading. HideSecrets masks quoted literals after PASSWORD or
 * IDENTIFIED BY, and it can hand the masked values back so that HideValues masks them in other
 * text too. ParseDateTimeText reads the server's forms and a few short date and time forms into a
 * day number plus a fraction of a day, with -1 for anything unreadable. FormatDecimalText and
 * FormatFloatText regroup number text with the current thousands and decimal separators.
 */
#include "db/statement_text.h"

#include <charconv>
#include <cstdio>

#include "foundation/app_info.h"
#include "foundation/dates.h"
#include "foundation/text.h"

namespace tavo {
namespace {

bool ReadNumber(std::string_view text, int& value) {
    // Accepts a piece only when all of it is a number; an empty piece, or one with trailing
    // characters, fails.
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

double TimeOfDay(int hour, int minute, int second) {
    // Gives a fraction of a day: 12:30:00 gives 45000 / 86400 = 0.5208.
    return ((hour * 60.0 + minute) * 60.0 + second) / 86400.0;
}

// The day number of a date; 0 for years before 1900 and for dates that do not exist.
double DatePart(int year, int month, int day) {
    // Only the ranges are checked here; day 31 passes this test for every month.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    DateParts parts;
    parts.year = static_cast<std::uint16_t>(year);
    parts.month = static_cast<std::uint16_t>(month);
    parts.day = static_cast<std::uint16_t>(day);
    return EncodeDateTime(parts);
}

// Reads "a<sep>b<sep>c" with the numbers at the given positions and lengths.
struct Piece {
    std::size_t at;
    std::size_t length;
};

bool ReadPieces(std::string_view text, std::initializer_list<Piece> pieces, int* out) {
    // Fills out in the order of the pieces and stops at the first piece that is not a number. out
    // must have room for one int per piece.
    for (const Piece& p : pieces) {
        if (!ReadNumber(text.substr(p.at, p.length), *out++)) return false;
    }
    return true;
}

double ParseShortForms(std::string_view text) {
    int n[3] = {0, 0, 0};
    // The length picks the form: 4 is H:MM, 5 is HH:MM, and 8 is either HH:MM:SS or DD.MM.YY. Any
    // other length gives -1.
    switch (text.size()) {
        case 4:
            if (text[1] != ':' || !ReadPieces(text, {{0, 1}, {2, 2}}, n)) return -1.0;
            return TimeOfDay(n[0], n[1], 0);
        case 5:
            if (text[2] != ':' || !ReadPieces(text, {{0, 2}, {3, 2}}, n)) return -1.0;
            return TimeOfDay(n[0], n[1], 0);
        case 8:
            // A colon anywhere in the text selects the time reading.
            if (text.find(':') != std::string_view::npos) {
                if (!ReadPieces(text, {{0, 2}, {3, 2}, {6, 2}}, n)) return -1.0;
                return TimeOfDay(n[0], n[1], n[2]);
            }
            if (CountOf(".", text) != 2 || !ReadPieces(text, {{0, 2}, {3, 2}, {6, 2}}, n))
                return -1.0;
            // Two-digit years below 50 fall in the 2000s and the rest in the 1900s: 49 becomes
            // 2049 and 50 becomes 1950.
            return DatePart(n[2] < 50 ? 2000 + n[2] : 1900 + n[2], n[1], n[0]);
        default:
            return -1.0;
    }
}

// Inserts the thousands separator into a run of digits (a leading "-" stays in front).
std::string Grouped(std::string digits) {
    std::string sign;
    if (!digits.empty() && digits[0] == '-') sign = SplitOff(digits, "-", true);
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A separator goes before each digit whose distance to the end is a multiple of three:
        // "1234567" becomes 1,234,567 when "," is the separator.
        if (i > 0 && (n - i) % 3 == 0) out += Separators.thousands;
        out += digits[i];
    }
    return sign + out;
}

bool IsNumberText(std::string_view text) {
    // The text needs one optional sign, at least one digit and at most one point: "-1.5" and ".5"
    // pass, while "-" and "1.2.3" do not.
    std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// The library reports 31 decimals for floating-point columns without a fixed scale.
constexpr int kNotFixedDecimals = 31;

std::string JoinNumber(std::string whole, const std::string& fraction) {
    // An empty whole part, bare or signed, becomes 0, and a leading + is dropped: "+.5" comes out
    // as 0 with the fraction 5.
    if (whole.empty() || whole == "-" || whole == "+") whole += "0";
    if (whole[0] == '+') whole.erase(0, 1);
    std::string text = Grouped(whole);
    if (!fraction.empty()) text += Separators.decimal + fraction;
    return text;
}

// The literal after position at (blanks, one "=" or "(" and blanks skipped): its first
// and last character position, or npos when no quoted literal follows.
std::pair<std::size_t, std::size_t> LiteralAfter(std::string_view text, std::size_t at) {
    auto skipBlanks = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    };
    skipBlanks();
    if (at < text.size() && (text[at] == '=' || text[at] == '(')) {
        ++at;
        skipBlanks();
    }
    // Without a quote right after the optional = or (, there is no literal, and an unquoted value
    // is left alone.
    if (at >= text.size() || (text[at] != '\'' && text[at] != '"')) return {std::string::npos, 0};
    const char quote = text[at];
    std::size_t end = at + 1;
    while (end < text.size() && text[end] != quote) end += text[end] == '\\' ? 2 : 1;
    return {at + 1, std::min(end, text.size())};
}

// Letters, digits, "_" and quotes: a keyword right after one is part of a name or text.
bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '\'' || c == '"' || c == '`';
}

}  // namespace

std::string FormatStatement(const std::string& statement, const std::string& prefix) {
    std::string text = statement;
    for (const char* keyword :
         {" LEFT ", " WHERE ", " FROM ", " SET ", " GROUP ", " ORDER ", " VALUES"}) {
        // Each keyword is matched with its surrounding blanks and in any case, and a line break
        // goes right after its leading blank, so "a FROM t" becomes "a ", a break, then "FROM t".
        ReplaceAllCI(text, keyword, std::string(" \r\n") + (keyword + 1));
    }
    if (prefix.empty()) return text;
    return prefix + "\r\n>\r\n" + text;
}

double ParseDateTimeText(std::string_view text) {
    int n[6] = {0, 0, 0, 0, 0, 0};
    // YYYY-MM-DD and DD.MM.YYYY are told apart by the separator's position. A 19-character text is
    // read as YYYY-MM-DD HH:MM:SS with its numbers at fixed positions.
    if (text.size() == 10 && text[4] == '-') {
        if (!ReadPieces(text, {{0, 4}, {5, 2}, {8, 2}}, n)) return -1.0;
        return DatePart(n[0], n[1], n[2]);
    }
    if (text.size() == 10 && text[2] == '.') {
        if (!ReadPieces(text, {{0, 2}, {3, 2}, {6, 4}}, n)) return -1.0;
        return DatePart(n[2], n[1], n[0]);
    }
    if (text.size() == 19) {
        if (!ReadPieces(text, {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}}, n)) return -1.0;
        // The result is the day number plus the day fraction from TimeOfDay.
        return DatePart(n[0], n[1], n[2]) + TimeOfDay(n[3], n[4], n[5]);
    }
    return ParseShortForms(text);
}

std::string HideSecrets(std::string_view statement, std::vector<std::string>* secrets) {
    std::string text(statement);
    std::string upper(statement);  // ASCII only, so positions stay those of the statement
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const std::string_view keyword :
         {std::string_view("PASSWORD"), std::string_view("IDENTIFIED BY")}) {
        std::size_t at = 0;
        while ((at = upper.find(keyword, at)) != std::string::npos) {
            // A keyword counts only at the start of a word, so in "MYPASSWORD", or right after a
            // quote, it is skipped. Either way the search goes on past it.
            const bool word = at == 0 || !IsWordChar(upper[at - 1]);
            at += keyword.size();
            if (!word) continue;
            const auto [first, end] = LiteralAfter(statement, at);
            // An empty literal such as '' is left as it is.
            if (first == std::string::npos || end <= first) continue;
            if (secrets) secrets->emplace_back(statement.substr(first, end - first));
            // Mark the range; replaced below so the positions stay valid meanwhile.
            for (std::size_t i = first; i < end; ++i) text[i] = '\x01';
        }
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\x01') {
            out += text[i];
            continue;
        }
        // Each run of marked characters becomes one "***", so the quotes stay and the secret's
        // length is not shown: PASSWORD = 'abc' turns into PASSWORD = '***'.
        out += "***";
        while (i + 1 < text.size() && text[i + 1] == '\x01') ++i;
    }
    return out;
}

std::string HideValues(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        // Every occurrence of each listed value is replaced, wherever it stands in the text; empty
        // entries are skipped.
        if (!secret.empty()) ReplaceAll(text, secret, "***");
    }
    return text;
}

std::string FormatDecimalText(std::string_view text, int decimals) {
    // Text that is not a number gives an empty result rather than the input.
    if (!IsNumberText(text)) return {};
    std::string whole(text);
    const std::size_t point = whole.find('.');
    std::string fraction;
    if (point != std::string::npos) {
        fraction = whole.substr(point + 1);
        whole.erase(point);
    }
    // A scale from 0 to 30 pads or cuts the fraction, without rounding, to that many digits:
    // "-1234.5" with 2 gives -1,234 and 50 with the current separators. A negative scale, or 31
    // and more, keeps the fraction as given.
    if (decimals >= 0 && decimals < kNotFixedDecimals) {
        // The server gives a fixed-point column its exact scale; only pad or cut.
        fraction.resize(static_cast<std::size_t>(decimals), '0');
    }
    return JoinNumber(whole, fraction);
}

std::string FormatFloatText(std::string_view text, int decimals) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return {};
    // Without a fixed scale, std::to_chars prints the value in fixed notation with the shortest
    // digits that read back to the same double, and that fraction is kept.
    if (decimals < 0 || decimals >= kNotFixedDecimals) {
        char shortest[64];
        const auto result =
            std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::fixed);
        return FormatDecimalText(std::string_view(shortest, result.ptr - shortest), -1);
    }
    char fixed[400];
    // With a fixed scale, printf rounds to that many decimals first, so FormatDecimalText only
    // regroups: 3.14159 with 2 decimals gives 3.14.
    std::snprintf(fixed, sizeof fixed, "%.*f", decimals, value);
    return FormatDecimalText(fixed, decimals);
}

}  // namespace tavo
