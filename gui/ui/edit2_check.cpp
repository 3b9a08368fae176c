/*
 * Checks a typed edit field's text against its Edit2Limits and turns the outcome into an error
 * text; it also converts between field text and numbers. CheckEdit2Text first refuses control
 * characters and, for path fields, backslashes. It then hands the text to one of three kind checks
 * (na_zahl, the plain text kinds, the remaining formatted kinds) and applies MaxLength only when
 * that check passed. Error texts hold placeholders %a, %b, … whose values follow after "|"
 * separators. WithFieldName adds the caption as the next free placeholder. Number reading goes
 * through the regional Separators and RoundTo.
 */
#include "gui/ui/edit2_check.h"

#include <cmath>
#include <cstdlib>
#include <regex>

#include "foundation/app_info.h"
#include "foundation/number_text.h"
#include "foundation/text.h"
#include "foundation/utf8.h"

namespace tavo {
namespace {

// Kinds that get only the length check of CheckText; na_zahlnull is among them, so unlike na_zahl
// its text is never read as a number.
bool IsTextKind(Edit2_na kind) {
    return kind == Edit2_na::na_text || kind == Edit2_na::na_textklein ||
           kind == Edit2_na::na_zahlnull || kind == Edit2_na::na_passwort ||
           kind == Edit2_na::na_bool;
}

// Plain "1234.5" from a text written with the regional separators; empty when it is none.
std::string PlainNumber(std::string text) {
    text = Trim(text);
    // Thousands separators are dropped wherever they stand; with "." for thousands and "," for
    // decimals, "1.234,5" becomes "1234,5" here and "1234.5" after the next step.
    if (!Separators.thousands.empty()) ReplaceAll(text, Separators.thousands, "");
    if (!Separators.decimal.empty() && Separators.decimal != ".")
        ReplaceAll(text, Separators.decimal, ".");
    // An optional sign and digits with at most one point, including "5." and ".5"; anything else,
    // such as "1e3" or "12a", yields the empty string. Static, so it is compiled once.
    static const std::regex number(R"(^[-+]?(\d+\.?\d*|\.\d+)$)");
    return std::regex_match(text, number) ? text : std::string();
}

// Rounds half away from zero at the given decimals, with negative decimals taken as 0;
// RoundTo(3.14159, 2) scales to 314.159, rounds to 314 and returns 3.14.
double RoundTo(double value, int decimals) {
    const double scale = std::pow(10.0, std::max(decimals, 0));
    return std::round(value * scale) / scale;
}

std::string CheckNumber(const std::string& text, int length, const Edit2Limits& l) {
    const int m = l.FehlerMinLength;
    // An empty number field fails only when FehlerMinLength is at least 1; the range tests below
    // never see it.
    if (length == 0) return m >= 1 ? "Zahl fehlt" : "";
    bool ok = false;
    const double value = Edit2Valr(text, l.Na_typ, l.Na_Stellen, &ok);
    // Text that is no number at all is refused rather than read as -1.
    if (!ok && text != "-") return "Zahl ist ungültig.";
    // The upper bound counts only when MinWert < MaxWert; with bounds 1 and 10, "12" fails here.
    if (l.MinWert < l.MaxWert && value > l.MaxWert) return "Die Zahl ist zu groß.";
    // The lower bound counts whenever the bounds differ, with a 0.0001 tolerance. With bounds 1
    // and 10 and 0 decimals, "0" gives the sentence with the value "1".
    if (l.MinWert != l.MaxWert && value < l.MinWert - 0.0001)
        return "Die Zahl ist zu klein (mindestens %a) .|" +
               Edit2NumberText(l.MinWert, l.Na_Stellen);
    // Negatives are refused here only when no bounds are set. A lone "-" arrives as -1, so without
    // bounds it passes only when Na_Negativ is set.
    if (l.MinWert == 0 && l.MaxWert == 0 && value < 0 && !l.Na_Negativ) return "Zahl ist ungültig.";
    return "";
}

// Only a shortest length is checked: FehlerMinLength 5 and text "abc" give the first sentence with
// the values 3 and 5; an empty text gets the second sentence with just 5.
std::string CheckText(int length, const Edit2Limits& l) {
    const int m = l.FehlerMinLength;
    if (m >= 1 && length > 0 && length < m)
        return "Text ist zu kurz (%a sind weniger als %b Zeichen)|" + GroupedInt(length, true) +
               "|" + GroupedInt(m, true);
    if (m >= 1 && length == 0)
        return "Text ist zu kurz (weniger als %a Zeichen)|" + GroupedInt(m, true);
    return "";
}

// Compiles the pattern on each call; regex_match needs the whole text to match, so the patterns
// carry no anchors.
bool MatchesWhole(const std::string& text, const char* pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// The kinds the setup's pages do not use: required when FehlerMinLength >= 1, and a typed
// text must have the kind's form.
std::string CheckOtherKind(const std::string& text, int length, const Edit2Limits& l) {
    const bool required = l.FehlerMinLength >= 1;
    // A text holding "_" anywhere counts as empty, as in Edit2Valr and Edit2Val.
    const bool empty = length == 0 || ContainsText("_", text);
    switch (l.Na_typ) {
        case Edit2_na::na_jahr: {
            // An empty year fails only when required; a typed year must be exactly four digits,
            // and when MinWert < MaxWert it must lie between them, so bounds 1900 and 2100 refuse
            // "1899".
            const bool bad = empty ? required : !MatchesWhole(text, R"(\d{4})");
            const long long year = empty ? -1 : Edit2Val(text);
            const bool outside =
                !empty && l.MinWert < l.MaxWert && (year < l.MinWert || year > l.MaxWert);
            return bad || outside ? "Jahr ist ungültig oder fehlt" : "";
        }
        case Edit2_na::na_datum:
            if (empty) return required ? "Datum ist ungültig" : "";
            // Day 1–31 and month 1–12, each with an optional leading zero, then a year of two to
            // four digits.
            return MatchesWhole(text, R"((0?[1-9]|[12]\d|3[01])\.(0?[1-9]|1[0-2])\.\d{2,4})")
                       ? ""
                       : "Datum ist ungültig";
        case Edit2_na::na_zeit:
            if (empty) return required ? "Uhrzeit fehlt" : "";
            // Hours 0–23 with an optional leading zero and two-digit minutes: "7:05" passes,
            // "24:00" does not.
            return MatchesWhole(text, R"(([01]?\d|2[0-3]):[0-5]\d)") ? "" : "Uhrzeit fehlt";
        case Edit2_na::na_telefon:
            if (empty) return required ? "Telefon ist ungültig oder zu kurz" : "";
            // Only digits, "+", "/", parentheses, blanks and "-" are allowed, and the text needs
            // at least 3 characters, or FehlerMinLength when that is larger.
            return MatchesWhole(text, R"([0-9+/() -]+)") && length >= std::max(3, l.FehlerMinLength)
                       ? ""
                       : "Telefon ist ungültig oder zu kurz";
        case Edit2_na::na_http:
            // Addresses get no form check, only the required test.
            return empty && required ? "Internetadresse / Homepage fehlt" : "";
        case Edit2_na::na_email:
            if (empty) return required ? "E-Mail-Adresse ist ungültig" : "";
            // One "@" with no whitespace, and after it at least one "." with characters on both
            // sides.
            return MatchesWhole(text, R"([^@\s]+@[^@\s]+\.[^@\s]+)")
                       ? ""
                       : "E-Mail-Adresse ist ungültig";
        case Edit2_na::na_datei:
        case Edit2_na::na_dateipfad:
            // File kinds check length only: when required with FehlerMinLength 3, "ab" is refused;
            // "_" does not count as empty here.
            return required && length < l.FehlerMinLength ? "Dateiname ist zu kurz" : "";
        default:
            return "";
    }
}

// Every kind: a field's text becomes one line of a settings file or a list.
bool HoldsControlCharacter(const std::string& text) {
    // Bytes below 0x20 (tab and line breaks included) and DEL count; UTF-8 multibyte sequences use
    // bytes of 0x80 and above, so they pass.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

double Edit2Valr(const std::string& text, Edit2_na kind, int decimals, bool* ok) {
    // ok is cleared first, so every early -1 return reports failure.
    if (ok) *ok = false;
    if (text.empty() || ContainsText("_", text) || text == "-") return -1;
    // Read as H:MM or HH:MM with blanks allowed around it; "6:00" gives 360 / 1440 = 0.25. This
    // value is not rounded to decimals.
    if (kind == Edit2_na::na_zeit) {
        static const std::regex time(R"(^\s*(\d{1,2}):(\d{2})\s*$)");
        std::smatch m;
        if (!std::regex_match(text, m, time)) return -1;
        if (ok) *ok = true;
        return (std::stoi(m[1].str()) * 60 + std::stoi(m[2].str())) / 1440.0;
    }
    const std::string plain = PlainNumber(text);
    if (plain.empty()) return -1;
    if (ok) *ok = true;
    // With "." for thousands, "," for decimals and decimals 2, "1.234,567" becomes "1234.567" and
    // returns 1234.57.
    return RoundTo(std::strtod(plain.c_str(), nullptr), decimals);
}

long long Edit2Val(const std::string& text) {
    // Unlike Edit2Valr, a lone "-" is not caught here and goes to IntOf.
    if (text.empty() || ContainsText("_", text)) return -1;
    return IntOf(text);
}

std::string Edit2NumberText(double value, int decimals) {
    decimals = std::max(decimals, 0);
    const double rounded = RoundTo(value, decimals);
    const double scale = std::pow(10.0, decimals);
    // Works on the rounded absolute value scaled to an integer so the fraction keeps its leading
    // zeros. For 1.05 with 2 decimals: scaled 105, whole 1, fraction 5, padded to "05".
    const long long scaled = std::llround(std::fabs(rounded) * scale);
    const long long whole = scaled / static_cast<long long>(scale);
    std::string out = (rounded < 0 ? "-" : "") + GroupedInt(whole, true);
    if (decimals > 0) {
        const long long fraction = scaled % static_cast<long long>(scale);
        out += Separators.decimal + ZeroPadded(fraction, decimals);
    }
    return out;
}

std::string CheckEdit2Text(const std::string& text, const Edit2Limits& limits) {
    const int length = static_cast<int>(CharCount(text));
    if (HoldsControlCharacter(text)) return "Text enthält ein Steuerzeichen";
    // A folder of the setup ends up in the server's settings, which read "\\" as a separator.
    if (limits.Na_typ == Edit2_na::na_dateipfad && text.find('\\') != std::string::npos)
        return "Der Pfad darf keinen umgekehrten Schrägstrich (\\) enthalten";
    std::string error;
    if (limits.Na_typ == Edit2_na::na_zahl)
        error = CheckNumber(text, length, limits);
    else if (IsTextKind(limits.Na_typ))
        error = CheckText(length, limits);
    else
        error = CheckOtherKind(text, length, limits);
    // MaxLength is tested only when the kind check passed, so one error text is given at a time; a
    // MaxLength below 1 sets no limit.
    if (error.empty() && limits.MaxLength >= 1 && length > limits.MaxLength)
        error = "Text ist zu lang (max. %a Zeichen)|" + GroupedInt(limits.MaxLength, true);
    return error;
}

std::string WithFieldName(const std::string& error, const std::string& fullCaption) {
    // A caption may carry a remark set apart by a run of blanks ("Installationspfad des
    // Servers      (unter Windows ...)"); the field's name is what comes before it.
    const std::string caption = fullCaption.substr(0, fullCaption.find("  "));
    // An empty error or caption leaves the error unchanged; this includes a caption that starts
    // with two blanks, which cuts to nothing.
    if (error.empty() || caption.empty()) return error;
    const size_t bar = error.find('|');
    const std::string sentence = error.substr(0, bar);
    const std::string values = bar == std::string::npos ? "" : error.substr(bar);
    // The caption takes the first placeholder the sentence does not use, and its value goes after
    // the others. "Zahl fehlt" with caption "Port" becomes "%a: Zahl fehlt|Port"; a sentence using
    // %a and %b gets %c.
    std::string placeholder = "%a";
    if (ContainsText("%b", sentence))
        placeholder = "%c";
    else if (ContainsText("%a", sentence))
        placeholder = "%b";
    return placeholder + ": " + sentence + values + "|" + caption;
}

}  // namespace tavo
