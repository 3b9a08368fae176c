/*
 * Tests the UTF-8 aware text helpers: splitting, searching, case mapping, replacing, padding,
 * shortening and character checks. Positions, widths and counts are in characters, so "ä" counts
 * as one. Bytes that are not valid UTF-8 pass unchanged. Most tests run a table of cases through
 * the same checks.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/utf8.h"

namespace tavo {
namespace {

// The head is returned and the text keeps only what follows the first separator. keep adds the
// separator to the head. With no match, the whole text is the head and nothing is left.
TEST(SplitOff, TakesThePartBeforeTheFirstSeparator) {
    const struct {
        const char* text;
        const char* separator;
        bool keep;
        const char* head;
        const char* rest;
    } cases[] = {
        {"a;b;c", ";", false, "a", "b;c"},
        {"a;b;c", ";", true, "a;", "b;c"},
        {"a::b::c", "::", false, "a", "b::c"},
        {";b", ";", false, "", "b"},
        {"abc", ";", false, "abc", ""},  // no separator: everything, nothing left
        {"abc", ";", true, "abc", ""},
        {"abc", "", false, "abc", ""},  // an empty separator never matches
        {"", ";", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(SplitOff(text, c.separator, c.keep), c.head) << c.text << " " << c.separator;
        EXPECT_EQ(text, c.rest) << c.text << " " << c.separator;
    }
}

// Matches do not overlap: "aaaa" holds "aa" twice and "aaa" once. PosOf is 1-based in characters
// and gives -1 when the part is absent or empty. "c" in "äöc" is at 3, though it starts at byte
// offset 4.
TEST(CountOfAndPosOf, CountNonOverlappingAndPositionInCharacters) {
    const struct {
        const char* part;
        const char* text;
        int count;
        int pos;
    } cases[] = {
        {"aa", "aaaa", 2, 1},
        {"aa", "aaa", 1, 1},
        {"b", "abcb", 2, 2},
        {"z", "abc", 0, -1},
        {"", "abc", 0, -1},
        {"a", "", 0, -1},
        {"c", "äöc", 1, 3},  // "ä" and "ö" are one
                             // character each
        {"ö", "äöö", 2, 2},
        {"abc", "abc", 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountOf(c.part, c.text), c.count) << c.part << " in " << c.text;
        EXPECT_EQ(PosOf(c.part, c.text), c.pos) << c.part << " in " << c.text;
    }
}

// Both sides are upper-cased, so "GRÖ" is found in "größe". An empty part is never contained.
TEST(ContainsText, ComparesUpperCased) {
    EXPECT_TRUE(ContainsText("GRÖ", "die größe"));
    EXPECT_TRUE(ContainsText("über", "ÜBERALL"));
    EXPECT_TRUE(ContainsText("ŁÓDŹ", "in łódź"));
    EXPECT_FALSE(ContainsText("xyz", "abc"));
    EXPECT_FALSE(ContainsText("", "abc"));
    EXPECT_FALSE(ContainsText("abcd", "abc"));
}

// The CI forms compare lower-cased, so "ä" starts "Ärger.EXE". An empty part starts and ends every
// text.
TEST(StartsAndEndsWith, ExactAndLowerCasedForms) {
    const struct {
        const char* text;
        const char* part;
        bool starts, ends, startsCI, endsCI;
    } cases[] = {
        {"Abc", "A", true, false, true, false},
        {"Abc", "a", false, false, true, false},
        {"Abc", "C", false, false, false, true},
        {"Abc", "bc", false, true, false, true},
        {"Abc", "", true, true, true, true},
        {"A", "Abc", false, false, false, false},
        {"Ärger.EXE", "ä", false, false, true, false},
        {"Ärger.EXE", ".exe", false, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartsWith(c.text, c.part), c.starts) << c.text << " " << c.part;
        EXPECT_EQ(EndsWith(c.text, c.part), c.ends) << c.text << " " << c.part;
        EXPECT_EQ(StartsWithCI(c.text, c.part), c.startsCI) << c.text << " " << c.part;
        EXPECT_EQ(EndsWithCI(c.text, c.part), c.endsCI) << c.text << " " << c.part;
    }
}

// The search goes on after the inserted text, so "a" replaced by "aa" doubles each a once. The CI
// form leaves ß as it is, so "GRÖßE" matches "größe" but not "GRÖSSE".
TEST(ReplaceAll, ReplacesEveryOccurrenceOnce) {
    const struct {
        const char* text;
        const char* old;
        const char* replacement;
        const char* exact;
        const char* anyCase;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa", "aaaaaa"},  // inserted text is not searched again
        {"a.b.c", ".", "", "abc", "abc"},
        {"abc", "", "x", "abc", "abc"},  // nothing happens for an empty old
        {"xyz", "q", "r", "xyz", "xyz"},
        {"Pfad PFAD pfad", "pfad", "P", "Pfad PFAD P", "P P P"},
        {"Größe GRÖSSE größe", "GRÖßE", "X", "Größe GRÖSSE größe", "X GRÖSSE X"},
        {"ÄÖÜ äöü", "äöü", "-", "ÄÖÜ -", "- -"},
        {"\xff"
         "A\xff",
         "a", "b",
         "\xff"
         "A\xff",
         "\xff"
         "b\xff"},  // stray bytes are kept
    };
    for (const auto& c : cases) {
        std::string exact = c.text;
        ReplaceAll(exact, c.old, c.replacement);
        EXPECT_EQ(exact, c.exact) << c.text;
        std::string anyCase = c.text;
        ReplaceAllCI(anyCase, c.old, c.replacement);
        EXPECT_EQ(anyCase, c.anyCase) << c.text;
    }
}

// A positive width pads on the right and a negative one on the left. A longer text is cut to the
// width from its start. Text exactly as long is kept with its blanks; otherwise it is trimmed
// first, so " ab" at width 5 gives "ab   ".
TEST(PadText, FillsAColumnOfCharacters) {
    const struct {
        const char* text;
        int width;
        const char* expected;
    } cases[] = {
        {"Startzeit", 16, "Startzeit       "},
        {"abc", 3, "abc"},
        {"  ab  ", 6, "  ab  "},  // exactly as long: unchanged, blanks included
        {" ab", 5, "ab   "},      // otherwise trimmed first
        {"abc", -5, "  abc"},
        {"abcdef", 3, "abc"},
        {"abcdef", -3, "abc"},
        {"abc", 0, ""},
        {"", 2, "  "},
        {"Größe", 7, "Größe  "},  // width in characters, not bytes
        {"Größe", -6, " Größe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PadText(c.text, c.width), c.expected) << c.text << " " << c.width;
}

// A text longer than n keeps n - 3 characters and gains "...". 1500 characters at 1000 keep 997;
// "äöüßx" at 4 keeps "ä".
TEST(ShortenText, CutsLongTextsToNCharacters) {
    const std::string long1500(1500, 'x');
    const std::string shortened = ShortenText(long1500, 1000);
    EXPECT_EQ(shortened, std::string(997, 'x') + "...");

    const struct {
        const char* text;
        int n;
        const char* expected;
    } cases[] = {
        {"abc", 3, "abc"},   {"abcd", 3, "..."}, {"äöüßx", 4, "ä..."},
        {"äöüß", 4, "äöüß"}, {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenText(c.text, c.n), c.expected) << c.text << " " << c.n;
}

// The result is empty as soon as any part is empty, so an empty tag leaves no stray brackets.
TEST(JoinIfBoth, JoinsOnlyWhenEveryPartHasText) {
    EXPECT_EQ(JoinIfBoth("a", "b"), "ab");
    EXPECT_EQ(JoinIfBoth("", "b"), "");
    EXPECT_EQ(JoinIfBoth("a", ""), "");
    EXPECT_EQ(JoinIfBoth("[", "tag", "] "), "[tag] ");
    EXPECT_EQ(JoinIfBoth("[", "", "] "), "");
    EXPECT_EQ(JoinIfBoth("", "tag", "] "), "");
}

// Entries are compared whole, so "a" is new to "ab". No separator goes in front when the list is
// empty.
TEST(AppendUnique, AppendsOnlyNewWholeEntries) {
    const struct {
        const char* list;
        const char* item;
        bool appended;
        const char* after;
    } cases[] = {
        {"a;b", "b", false, "a;b"},    {"a;b", "a", false, "a;b"}, {"a;b", "c", true, "a;b;c"},
        {"", "a", true, "a"},          {"ab", "a", true, "ab;a"},  // part of an entry is no entry
        {"ab;b", "ab", false, "ab;b"},
    };
    for (const auto& c : cases) {
        std::string list = c.list;
        EXPECT_EQ(AppendUnique(list, c.item, ";"), c.appended) << c.list << " + " << c.item;
        EXPECT_EQ(list, c.after) << c.list << " + " << c.item;
    }
}

// The check is by character: a lone "\xc3" is not the character "ä", though it is its first byte.
// Empty text passes, and "-1" fails OnlyDigits because of the minus.
TEST(OnlyCharsOf, AcceptsOnlyTheGivenCharacters) {
    EXPECT_TRUE(OnlyCharsOf("123", "0123456789"));
    EXPECT_FALSE(OnlyCharsOf("12a", "0123456789"));
    EXPECT_TRUE(OnlyCharsOf("", "x"));
    EXPECT_TRUE(OnlyCharsOf("äöü", "üöä"));
    EXPECT_FALSE(OnlyCharsOf("äx", "ä"));
    EXPECT_FALSE(OnlyCharsOf("\xc3", "\xc3\xa4"));  // a stray byte is not part of "ä"
    EXPECT_TRUE(OnlyDigits("0815"));
    EXPECT_TRUE(OnlyDigits(""));
    EXPECT_FALSE(OnlyDigits("-1"));
}

TEST(YesNoText, GivesGermanWordsOrDigits) {
    EXPECT_EQ(YesNoText(true), "Ja");
    EXPECT_EQ(YesNoText(false), "Nein");
    EXPECT_EQ(OneZeroText(true), "1");
    EXPECT_EQ(OneZeroText(false), "0");
}

// The text is trimmed, then the first character and each after a blank, "-", "(", ":", "&", ".",
// "#" or "," is upper-cased. "_" is no separator, and the other letters keep their case.
TEST(TitleCase, UpperCasesTheFirstCharacterAndAfterSeparators) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"  hallo welt  ", "Hallo Welt"},
        {"tavo-setup(test):a&b.c#d,e", "Tavo-Setup(Test):A&B.C#D,E"},
        {"über äpfel", "Über Äpfel"},
        {"mIxED", "MIxED"},  // the others stay as they are
        {"a_b", "A_b"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TitleCase(c.text), c.expected) << c.text;
}

// Letters beyond German such as Ł, Ź and Ÿ map both ways, and stray bytes pass unchanged in either
// direction.
TEST(CaseMapping, MapsGermanAndLatinLetters) {
    EXPECT_EQ(UpperCase("größe äöü"), "GRÖßE ÄÖÜ");  // ß has no single upper-case letter
    EXPECT_EQ(LowerCase("ÄÖÜ ŁÓDŹ Ÿ"), "äöü łódź ÿ");
    EXPECT_EQ(UpperCase("łódź ÿ"), "ŁÓDŹ Ÿ");
    EXPECT_EQ(UpperCase("a\xff"
                        "b"),
              "A\xff"
              "B");  // stray bytes pass unchanged
    EXPECT_EQ(LowerCase("\xc3"), "\xc3");
}

// Counts are in characters and clamp at the ends; zero or negative counts give empty text.
// TextFrom starts at 1, treats 0 like 1 and gives empty text past the end. CharCount counts a
// stray byte as one character: 5 + 1 = 6.
TEST(PlainForms, CutRepeatTrimAndChoose) {
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(FirstChars("Größe", 3), "Grö");
    EXPECT_EQ(FirstChars("ab", 5), "ab");
    EXPECT_EQ(FirstChars("ab", 0), "");
    EXPECT_EQ(FirstChars("ab", -1), "");
    EXPECT_EQ(LastChars("Größe", 2), "ße");
    EXPECT_EQ(LastChars("ab", 5), "ab");
    EXPECT_EQ(LastChars("ab", 0), "");
    EXPECT_EQ(TextFrom("Größe", 3), "öße");
    EXPECT_EQ(TextFrom("Größe", 1), "Größe");
    EXPECT_EQ(TextFrom("Größe", 0), "Größe");
    EXPECT_EQ(TextFrom("Größe", 9), "");
    EXPECT_EQ(RepeatText("ab", 3), "ababab");
    EXPECT_EQ(RepeatText("ab", 0), "");
    EXPECT_EQ(RepeatText("ab", -2), "");
    EXPECT_EQ(Choose(true, "a", "b"), "a");
    EXPECT_EQ(Choose(false, "a", "b"), "b");
    EXPECT_EQ(Choose(false, std::int64_t{1}, std::int64_t{2}), 2);
    EXPECT_EQ(CharCount("Größe\xff"), 6u);
}

}  // namespace
}  // namespace tavo
