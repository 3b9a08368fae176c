/*
 * Tests the field validator CheckEdit2Text and its number helpers. Each case pairs a text and a
 * set of limits with the expected error, which is empty when the text is accepted. Errors come
 * back unfilled: a template with %a, %b placeholders followed by "|"-separated arguments, which
 * TranslateText fills in later. WithFieldName adds the field's caption through the next unused
 * placeholder. The fixture sets separators under which, as the cases show, "." groups thousands
 * and "," marks decimals, and clears them afterwards.
 */
#include "gui/ui/edit2_check.h"

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/translate.h"

namespace tavo {
namespace {

class Edit2Check : public ::testing::Test {
  protected:
    void SetUp() override { Separators = CapturedSeparators{",", ".", "."}; }
    void TearDown() override { Separators = CapturedSeparators{}; }

    // A required length of 0 lets an empty text pass, as the case "" with Number(1, 65535, 0)
    // shows.
    static Edit2Limits Number(double min, double max, int required = 1) {
        Edit2Limits l;
        l.Na_typ = Edit2_na::na_zahl;
        l.MinWert = min;
        l.MaxWert = max;
        l.FehlerMinLength = required;
        return l;
    }
    static Edit2Limits Text(Edit2_na kind, int minLength, int maxLength) {
        Edit2Limits l;
        l.Na_typ = kind;
        l.FehlerMinLength = minLength;
        l.MaxLength = maxLength;
        return l;
    }
};

TEST_F(Edit2Check, NumberFieldsAnswerWithTheLibrarysTexts) {
    // Number(0, 0, 0) has equal limits, so no range is checked; Na_Negativ is what lets "-3"
    // through.
    Edit2Limits negative = Number(0, 0, 0);
    negative.Na_Negativ = true;
    Edit2Limits money = Number(0.5, 2000, 1);
    money.Na_Stellen = 2;
    // "65.535" is read as 65535 because "." groups thousands. With two decimals the minimum is
    // shown as "0,50". Equal limits such as 5000 and 5000 mean no range check, so 1000 passes.
    const struct {
        const char* text;
        Edit2Limits limits;
        const char* error;
    } cases[] = {
        {"3.306", Number(1, 65535), ""},
        {"0", Number(1, 65535), "Die Zahl ist zu klein (mindestens %a) .|1"},
        {"65536", Number(1, 65535), "Die Zahl ist zu groß."},
        {"65.535", Number(1, 65535), ""},
        {"", Number(1, 65535), "Zahl fehlt"},
        {"", Number(1, 65535, 0), ""},
        {"-3", Number(0, 0, 0), "Zahl ist ungültig."},
        {"-3", negative, ""},
        {"abc", Number(1, 65535), "Zahl ist ungültig."},
        {"0,4", money, "Die Zahl ist zu klein (mindestens %a) .|0,50"},
        {"1.500,25", money, ""},
        {"2.000,01", money, "Die Zahl ist zu groß."},
        {"1000", Number(5000, 5000), ""},  // equal limits: no range
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckEdit2Text(c.text, c.limits), c.error) << "\"" << c.text << "\"";
}

// Lengths are counted in characters: "äöüäöüäö" is eight characters but sixteen UTF-8 bytes, and
// it passes a maximum of 8. A maximum of 0 sets no upper limit. Length arguments are written with
// grouping, so 1500 appears as "1.500".
TEST_F(Edit2Check, TextFieldsCountCharactersNotBytes) {
    const struct {
        const char* text;
        Edit2Limits limits;
        const char* error;
    } cases[] = {
        {"abcde", Text(Edit2_na::na_passwort, 8, 0),
         "Text ist zu kurz (%a sind weniger als %b Zeichen)|5|8"},
        {"", Text(Edit2_na::na_passwort, 8, 0), "Text ist zu kurz (weniger als %a Zeichen)|8"},
        {"abcdefgh", Text(Edit2_na::na_passwort, 8, 0), ""},
        {"äöüäöüäö", Text(Edit2_na::na_text, 8, 8), ""},
        {"12345678901234567", Text(Edit2_na::na_text, 1, 16),
         "Text ist zu lang (max. %a Zeichen)|16"},
        {"", Text(Edit2_na::na_text, 0, 16), ""},
        {"x", Text(Edit2_na::na_text, 1500, 0),
         "Text ist zu kurz (%a sind weniger als %b Zeichen)|1|1.500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckEdit2Text(c.text, c.limits), c.error) << "\"" << c.text << "\"";
}

TEST_F(Edit2Check, OtherKindsRefuseWhatIsNotOfTheirForm) {
    const struct {
        const char* text;
        Edit2_na kind;
        int required;
        const char* error;
    } cases[] = {
        {"", Edit2_na::na_email, 1, "E-Mail-Adresse ist ungültig"},
        {"info@zelvo.de", Edit2_na::na_email, 1, ""},
        {"info@zelvo", Edit2_na::na_email, 0, "E-Mail-Adresse ist ungültig"},
        {"31.12.2026", Edit2_na::na_datum, 1, ""},
        {"32.12.2026", Edit2_na::na_datum, 0, "Datum ist ungültig"},
        {"__:__", Edit2_na::na_zeit, 1, "Uhrzeit fehlt"},
        {"12:30", Edit2_na::na_zeit, 1, ""},
        {"26", Edit2_na::na_jahr, 0, "Jahr ist ungültig oder fehlt"},
        {"0221 12345", Edit2_na::na_telefon, 1, ""},
        {"12", Edit2_na::na_telefon, 0, "Telefon ist ungültig oder zu kurz"},
        {"", Edit2_na::na_http, 1, "Internetadresse / Homepage fehlt"},
        {"", Edit2_na::na_datei, 1, "Dateiname ist zu kurz"},
    };
    // Only the kind and the required length are set, so every other limit keeps its default.
    for (const auto& c : cases) {
        Edit2Limits l;
        l.Na_typ = c.kind;
        l.FehlerMinLength = c.required;
        EXPECT_EQ(CheckEdit2Text(c.text, l), c.error) << "\"" << c.text << "\"";
    }
}

// A field's text becomes one line of a settings file: no kind admits a control character,
// and a folder field no backslash (the server's settings read it as a separator).
TEST_F(Edit2Check, ControlCharactersAndBackslashesInFoldersAreRefused) {
    using namespace std::string_literals;
    // The "\0" case needs the s suffix so the zero byte stays inside the std::string. The number
    // case shows that the control-character check comes before the number is parsed.
    const struct {
        std::string text;
        Edit2_na kind;
        const char* error;
    } cases[] = {
        {"db\rUser=evil", Edit2_na::na_text, "Text enthält ein Steuerzeichen"},
        {"db\nUser=evil", Edit2_na::na_text, "Text enthält ein Steuerzeichen"},
        {"geheim\0los"s, Edit2_na::na_passwort, "Text enthält ein Steuerzeichen"},
        {"tab\there", Edit2_na::na_textklein, "Text enthält ein Steuerzeichen"},
        {"del\x7f", Edit2_na::na_text, "Text enthält ein Steuerzeichen"},
        {"33\n06", Edit2_na::na_zahl, "Text enthält ein Steuerzeichen"},
        {"/opt/Tavo\nNeu/", Edit2_na::na_dateipfad, "Text enthält ein Steuerzeichen"},
        {"/opt/Tavo\\Neu/MYSQL/", Edit2_na::na_dateipfad,
         "Der Pfad darf keinen umgekehrten Schrägstrich (\\) enthalten"},
        {"/opt/Tavo/Neu/MYSQL/", Edit2_na::na_dateipfad, ""},
        {"a\\b", Edit2_na::na_text, ""},  // only folders refuse it
        {"Zelvo Büro", Edit2_na::na_text, ""},
    };
    for (const auto& c : cases) {
        Edit2Limits l;
        l.Na_typ = c.kind;
        EXPECT_EQ(CheckEdit2Text(c.text, l), c.error) << "\"" << c.text << "\"";
    }
    // A message without placeholders takes the caption through %a.
    EXPECT_EQ(TranslateText(WithFieldName("Text enthält ein Steuerzeichen", "Server")),
              "Server: Text enthält ein Steuerzeichen");
}

// The caption takes the first free letter: %b after one argument, %c after two. An empty caption
// leaves the error as it is. The last case shows the caption cut where its run of spaces begins.
TEST_F(Edit2Check, TheCaptionNamesTheFieldThroughTheNextFreePlaceholder) {
    const struct {
        const char* error;
        const char* caption;
        const char* raw;
        const char* filled;
    } cases[] = {
        {"Die Zahl ist zu klein (mindestens %a) .|1", "Port",
         "%b: Die Zahl ist zu klein (mindestens %a) .|1|Port",
         "Port: Die Zahl ist zu klein (mindestens 1) ."},
        {"Text ist zu kurz (%a sind weniger als %b Zeichen)|5|8", "Passwort",
         "%c: Text ist zu kurz (%a sind weniger als %b Zeichen)|5|8|Passwort",
         "Passwort: Text ist zu kurz (5 sind weniger als 8 Zeichen)"},
        {"Zahl fehlt", "Port", "%a: Zahl fehlt|Port", "Port: Zahl fehlt"},
        {"Zahl fehlt", "", "Zahl fehlt", "Zahl fehlt"},
        {"Text enthält ein Steuerzeichen",
         "Installationspfad des Servers      (unter Windows sind Administratorrechte erforderlich)",
         "%a: Text enthält ein Steuerzeichen|Installationspfad des Servers",
         "Installationspfad des Servers: Text enthält ein Steuerzeichen"},
    };
    for (const auto& c : cases) {
        const std::string raw = WithFieldName(c.error, c.caption);
        EXPECT_EQ(raw, c.raw);
        EXPECT_EQ(TranslateText(raw), c.filled);
    }
}

TEST_F(Edit2Check, ValuesIgnoreThousandsSeparatorsAndRoundToTheDecimals) {
    // -1 comes back for an empty text, a lone sign and a trailing non-digit. "1,256" with two
    // decimals rounds to 1.26, and the time "12:00" gives 0.5. Edit2NumberText goes the other way,
    // adding grouping and fixed decimals.
    EXPECT_EQ(Edit2Valr("3.306", Edit2_na::na_zahl, 0), 3306);
    EXPECT_EQ(Edit2Valr("", Edit2_na::na_zahl, 0), -1);
    EXPECT_EQ(Edit2Valr("-", Edit2_na::na_zahl, 0), -1);
    EXPECT_EQ(Edit2Valr("1_", Edit2_na::na_zahl, 0), -1);
    EXPECT_DOUBLE_EQ(Edit2Valr("1,256", Edit2_na::na_zahl, 2), 1.26);
    EXPECT_DOUBLE_EQ(Edit2Valr("12:00", Edit2_na::na_zeit, 0), 0.5);
    EXPECT_EQ(Edit2Val("3.306"), 3306);
    EXPECT_EQ(Edit2Val(""), -1);
    EXPECT_EQ(Edit2NumberText(3306, 0), "3.306");
    EXPECT_EQ(Edit2NumberText(-1234.5, 2), "-1.234,50");
}

}  // namespace
}  // namespace tavo
