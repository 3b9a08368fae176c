/*
 * Tests the text helpers used around SQL statements: reading date and time text into day-based
 * numbers, breaking a statement into one clause per line, masking password literals, filtering
 * identifiers, and formatting number text with the regional separators. Each table-driven test
 * streams the input text with a failing expectation, so the failing case is named.
 */
#include "db/statement_text.h"

#include <gtest/gtest.h>

#include "db/sql_database.h"
#include "foundation/dates.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

// Builds the expected encoded value through EncodeDateTime, so the cases compare against the
// library's own day numbering rather than hand-computed constants; every part is cast to uint16_t,
// so callers pass in-range values.
double Date(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
    DateParts p;
    p.year = static_cast<std::uint16_t>(y);
    p.month = static_cast<std::uint16_t>(m);
    p.day = static_cast<std::uint16_t>(d);
    p.hour = static_cast<std::uint16_t>(h);
    p.minute = static_cast<std::uint16_t>(n);
    p.second = static_cast<std::uint16_t>(s);
    return EncodeDateTime(p);
}

// Two-digit years pivot at 50: "49" becomes 2049 and "50" becomes 1950. A time alone is a fraction
// of a day, e.g. 9:05 is 545/1440. Text the parser does not recognise gives -1, while dates it
// reads but rejects give 0.
TEST(ParseDateTimeText, ReadsTheFormsOfServerAndUserByLength) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"31.12.49", Date(2049, 12, 31)},
        {"31.12.50", Date(1950, 12, 31)},
        {"01.02.00", Date(2000, 2, 1)},
        {"2024-03-05", Date(2024, 3, 5)},
        {"05.03.2024", Date(2024, 3, 5)},
        {"2024-03-05 13:14:15", Date(2024, 3, 5, 13, 14, 15)},
        {"9:05", (9 * 60 + 5) / 1440.0},
        {"09:05", (9 * 60 + 5) / 1440.0},
        {"13:14:15", (13 * 3600 + 14 * 60 + 15) / 86400.0},
        {"1850-01-01", 0},  // before 1900: no date part
        {"0000-00-00", 0},  // the zero date
        {"0000-00-00 00:00:00", 0},
        {"", -1},
        {"now", -1},
        {"2024/03/05", -1},  // ten characters, but neither form
        {"ab.cd.ef", -1},
        {"838:59:59", -1},  // a time span beyond the day: no form of nine
    };
    // A tolerance of 1e-9 is used because day fractions such as 545/1440 are not exact in binary
    // floating point.
    for (const auto& c : cases) EXPECT_NEAR(ParseDateTimeText(c.text), c.expected, 1e-9) << c.text;
}

// Only the clause keyword is upper-cased ("LEFT join", "GROUP by"), and each break is written as "
// \r\n" before it; the optional second argument comes first, followed by "\r\n>\r\n".
TEST(FormatStatement, PutsEachClauseOnALine) {
    EXPECT_EQ(
        FormatStatement("select a from t left join u on x where b=1 group by a order by a"),
        "select a \r\nFROM t \r\nLEFT join u on x \r\nWHERE b=1 \r\nGROUP by a \r\nORDER by a");
    EXPECT_EQ(FormatStatement("INSERT INTO t values(1)"), "INSERT INTO t \r\nVALUES(1)");
    EXPECT_EQ(FormatStatement("UPDATE t set a=1", "Ort"), "Ort\r\n>\r\nUPDATE t \r\nSET a=1");
}

TEST(HideSecrets, HidesPasswordLiteralsAndNothingElse) {
    const struct {
        const char* statement;
        const char* hidden;
        const char* secret;
    } cases[] = {
        {"UPDATE mysql.user SET mysql.user.Password=password(\"Geheim_1\"),host=\"%\" WHERE "
         "mysql.user.user=\"root\"",
         "UPDATE mysql.user SET mysql.user.Password=password(\"***\"),host=\"%\" WHERE "
         "mysql.user.user=\"root\"",
         "Geheim_1"},
        {"ALTER USER 'root'@'localhost' IDENTIFIED BY 'a\\'b'",
         "ALTER USER 'root'@'localhost' IDENTIFIED BY '***'", "a\\'b"},
        {"SET PASSWORD FOR 'u'@'%' = PASSWORD('x1')", "SET PASSWORD FOR 'u'@'%' = PASSWORD('***')",
         "x1"},
        {"SET PASSWORD = 'hash'", "SET PASSWORD = '***'", "hash"},
        {"SELECT name FROM t WHERE a='password' AND b='x'",
         "SELECT name FROM t WHERE a='password' AND b='x'", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> secrets;
        EXPECT_EQ(HideSecrets(c.statement, &secrets), c.hidden) << c.statement;
        // A non-empty secret means exactly one value must have been collected; an empty one means
        // none.
        if (*c.secret) {
            ASSERT_EQ(secrets.size(), 1u) << c.statement;
            EXPECT_EQ(secrets[0], c.secret);
        } else {
            EXPECT_TRUE(secrets.empty()) << c.statement;
        }
    }
    // HideValues masks already-collected values inside other text, here a server error message
    // that quotes the statement.
    EXPECT_EQ(HideValues("near 'password('Geheim_1')' at line 1", {"Geheim_1"}),
              "near 'password('***')' at line 1");
}

// With noLeadingDigits, leading digits and underscores are dropped ("_1a2" becomes "a2"); in every
// case spaces, hyphens, punctuation and non-ASCII letters are removed.
TEST(CleanIdentifier, KeepsLettersAndDigitsWhereAllowed) {
    const struct {
        const char* text;
        bool noLeadingDigits;
        const char* expected;
    } cases[] = {
        {"a1_ö b", false, "a1_b"},   {"_1a2", true, "a2"}, {"12_abc", true, "abc"},
        {"12_abc", false, "12_abc"}, {"!!", true, ""},     {"Tab-Name 2", true, "TabName2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanIdentifier(c.text, c.noLeadingDigits), c.expected) << c.text;
}

TEST(NumberTexts, FixedAndFloatingPointWithTheRegionalSeparators) {
    // The separators depend on foundation state, so it is reset before any formatting.
    test::ResetFoundationState();  // German separators
    EXPECT_EQ(FormatDecimalText("1234567.50", 2), "1.234.567,50");
    EXPECT_EQ(FormatDecimalText("-1234.5", 2), "-1.234,50");
    EXPECT_EQ(FormatDecimalText("12", 0), "12");
    // Text that is not a number gives an empty result rather than zero.
    EXPECT_EQ(FormatDecimalText("abc", 2), "");
    EXPECT_EQ(FormatFloatText("1234.5", 31), "1.234,5");
    EXPECT_EQ(FormatFloatText("1234.5678", 2), "1.234,57");
    EXPECT_EQ(FormatFloatText("-0.25", 1), "-0,2");
    EXPECT_EQ(FormatFloatText("", 2), "");
}

}  // namespace
}  // namespace tavo
