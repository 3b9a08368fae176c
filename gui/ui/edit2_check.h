#pragma once

#include <string>

namespace tavo {

// Kinds of content of a typed edit field, in the component library's order.
enum class Edit2_na {
    na_text,
    na_textklein,
    na_zahl,
    na_zahlnull,
    na_jahr,
    na_datum,
    na_zeit,
    na_telefon,
    na_http,
    na_email,
    na_passwort,
    na_bool,
    na_datei,
    na_dateipfad,
};

// The limits of a field that take part in its check.
struct Edit2Limits {
    Edit2_na Na_typ = Edit2_na::na_text;
    int Na_Stellen = 0;
    bool Na_Negativ = false;
    double MinWert = 0;
    double MaxWert = 0;
    int MaxLength = 0;
    int FehlerMinLength = 0;
};

// The number of a field's text: -1 when it is empty, holds "_" or is "-"; for na_zeit the
// hours and minutes as a fraction of a day; otherwise read with the regional separators
// (thousands separators ignored) and rounded to decimals. False in ok when the text is no
// number at all (the value is then -1).
double Edit2Valr(const std::string& text, Edit2_na kind, int decimals, bool* ok = nullptr);
// The whole-number value: -1 for an empty text or one holding "_", else the integer read.
long long Edit2Val(const std::string& text);

// A number with the given decimals and the regional separators, thousands grouped.
std::string Edit2NumberText(double value, int decimals);

// The check of one text against the limits: the checked error text ("|" values unfilled,
// without the field's name), empty when the text passes.
std::string CheckEdit2Text(const std::string& text, const Edit2Limits& limits);

// Puts the field's caption in front of a checked error text through the next free
// placeholder, so that the filled text reads caption + ": " + the sentence. A remark set
// apart in the caption by two or more blanks is not part of the field's name.
std::string WithFieldName(const std::string& error, const std::string& caption);

}  // namespace tavo
