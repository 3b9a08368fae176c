/*
 * Tests the checks made when the wizard starts. SetupIsOld dates a version string against a time
 * counted in days, and RunEntryChecks asks up to three questions in a fixed order: age,
 * administrator and Windows version. Each answer becomes Continue, KeepPage or End.
 * ScriptedPrompts supplies the answers in the order they are expected, and a flag records whether
 * the home-page callback ran.
 */
#include "install/checks/entry_checks.h"

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/dates.h"
#include "foundation/number_text.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

constexpr const char* kAgeQuestion =
    "Sie verwenden ein altes Installationsprogramm.\r\n"
    "Bitte laden Sie sich von unserer Homepage die neuste Version herunter.";
constexpr const char* kAdminQuestion =
    "Sie sind nicht als Administrator angemeldet.\r\n"
    "Dieses kann zu Problemen bei der Installation führen.\r\n"
    "Sie sollten sich für die Installation erst als Administrator anmelden.";
constexpr const char* kSystemQuestion =
    "Sie verwenden eine nicht unterstütze Windowsversion.\r\n"
    "Diese Windowsversion wird nicht supportet und kann zu unerwarteten Problemen führen.";

class EntryChecks : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        // Number separators are fixed so formatting does not depend on the machine, and TearDown
        // resets them.
        Separators = CapturedSeparators{",", ".", "."};
    }
    void TearDown() override { test::ResetFoundationState(); }
    test::TempRoot root_;
};

TEST_F(EntryChecks, TheSetupAgesNinetyDaysAfterTheFirstOfItsMonth) {
    // Times are day counts held as doubles, so one second is 1/86400 of a day, which lets the case
    // that follows it land just past day 90.
    const double first = static_cast<double>(encodedate2(2026, 3, 1));
    const double second = 1.0 / 86400;
    const struct {
        const char* version;
        double now;
        bool old;
    } cases[] = {
        {"2026.3 (Build 1)", first + 90, false},          // still current on the 90th day
        {"2026.3 (Build 1)", first + 90 + second, true},  // one second later it is old
        {"2026.03 (Build 1)", first + 45.5, false},
        {"2026.3", first - 30, false},   // a version of a coming month
        {"3.1 (Build 1)", first, true},  // a small major number lies far in the past
        {"2025.11 (Build 9)", first, true},
        {"2026.13 (Build 1)", first, true},  // no such month
        {"?", first, true},
        {"", first, true},
        {"2026", first, true},
    };
    // The failure message gives the case's offset from the first of the month in days, for example
    // 90.0000116 for the second case.
    for (const auto& c : cases)
        EXPECT_EQ(SetupIsOld(c.version, c.now), c.old) << c.version << " " << c.now - first;
}

// For the age question, 0 continues, 1 opens the home page and keeps the page, and 2 ends. For the
// administrator and system questions, 0 continues and 1 ends. A closed prompt keeps the page, and
// an End stops all later questions.
TEST_F(EntryChecks, EachWarningLetsTheUserContinueEndOrStay) {
    // On 11 December 2026 a "2026.12" version is only 10 days into its 90 days and not old, while
    // "3.1" is old.
    const double now = static_cast<double>(encodedate2(2026, 12, 11));
    const struct {
        const char* name;
        const char* version;
        bool administrator;
        bool newerThanVista;
        std::vector<test::ExpectedPrompt> prompts;
        EntryCheckResult result;
        bool homePage;
    } cases[] = {
        {"all fine", "2026.12 (Build 1)", true, true, {}, EntryCheckResult::Continue, false},
        {"old, continue",
         "3.1",
         true,
         true,
         {{kAgeQuestion, 0}},
         EntryCheckResult::Continue,
         false},
        {"old, look for a new version",
         "3.1",
         true,
         true,
         {{kAgeQuestion, 1}},
         EntryCheckResult::KeepPage,
         true},
        {"old, end", "3.1", true, true, {{kAgeQuestion, 2}}, EntryCheckResult::End, false},
        {"old, closed",
         "3.1",
         true,
         true,
         {{kAgeQuestion, test::kAnswerClose}},
         EntryCheckResult::KeepPage,
         false},
        {"no administrator, continue",
         "2026.12",
         false,
         true,
         {{kAdminQuestion, 0}},
         EntryCheckResult::Continue,
         false},
        {"no administrator, end",
         "2026.12",
         false,
         true,
         {{kAdminQuestion, 1}},
         EntryCheckResult::End,
         false},
        {"no administrator, closed",
         "2026.12",
         false,
         true,
         {{kAdminQuestion, test::kAnswerClose}},
         EntryCheckResult::KeepPage,
         false},
        {"old system, end",
         "2026.12",
         true,
         false,
         {{kSystemQuestion, 1}},
         EntryCheckResult::End,
         false},
        {"all three accepted",
         "3.1",
         false,
         false,
         {{kAgeQuestion, 0}, {kAdminQuestion, 0}, {kSystemQuestion, 0}},
         EntryCheckResult::Continue,
         false},
        {"an end stops the later checks",
         "3.1",
         false,
         false,
         {{kAgeQuestion, 2}},
         EntryCheckResult::End,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool opened = false;
        test::ScriptedPrompts prompts;
        for (test::ExpectedPrompt p : c.prompts) {
            // Every case expects prompts of kind 0 and without a picture, so only the text and the
            // answer vary.
            p.kind = 0;
            p.picture = bi_none;
            prompts.Expect(p);
        }
        // The callback only sets the flag, so a case passes only when the home-page answer, and no
        // other, calls it.
        const EntryEnvironment environment{c.version, now, c.administrator, c.newerThanVista,
                                           [&opened] { opened = true; }};
        EXPECT_EQ(RunEntryChecks(environment), c.result);
        EXPECT_EQ(opened, c.homePage);
    }
}

TEST_F(EntryChecks, TheAgeQuestionOffersTheHomePageWithItsPicture) {
    test::ScriptedPrompts prompts;
    prompts.Expect(kAgeQuestion, 1);
    // With "3.1" the setup is old at any present time, so the age question is certain to come.
    const EntryEnvironment environment{"3.1", NowDateTime(), true, true, [] {}};
    EXPECT_EQ(RunEntryChecks(environment), EntryCheckResult::KeepPage);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    const auto& buttons = prompts.Asked()[0].buttons;
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].caption, "Trotzdem fortsetzen");
    EXPECT_EQ(buttons[1].caption, "auf neue Version prüfen");
    EXPECT_EQ(buttons[1].picture, bi_www);
}

}  // namespace
}  // namespace tavo
