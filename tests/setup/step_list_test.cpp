/*
 * Tests how AddStep and AddStepResult fill the active step list and mirror each entry into the log
 * buffer. SetUp makes the fixture's list_ the active one and TearDown clears it again, so steps
 * land in list_ only in between. Each log entry ends in CRLF. A step logs its raw text, then " ->"
 * and the state word, such as "ok", "offen" or "Fehler".
 */
#include "setup/step_list.h"

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

class StepList : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        SetActiveStepList(&list_);
    }
    void TearDown() override { SetActiveStepList(nullptr); }
    std::string Log() const { return AppInfo.LogBuffer.value_or(""); }

    TStepList list_;
};

TEST_F(StepList, AContinuationNeedsALine) {
    // Even though the text starts with "+", with no earlier line it opens a new line whose caption
    // keeps the "+".
    AddStep("+ok", kStepOk);
    ASSERT_EQ(list_.Lines().size(), 1u);
    EXPECT_EQ(list_.Lines()[0].caption, "+ok");
    EXPECT_EQ(Log(), "+ok ->ok\r\n");
}

TEST_F(StepList, AnEmptyTextOnlySetsTheLastState) {
    AddStep("Dienst starten", kStepOpen);
    // An empty text adds no line and only changes the last line's state. kStepOk logs " ->ok" and
    // kStepNone logs an empty entry.
    AddStep("", kStepOk);
    AddStep("", kStepNone);
    ASSERT_EQ(list_.Lines().size(), 1u);
    EXPECT_EQ(list_.Lines()[0].state, kStepNone);
    EXPECT_EQ(list_.Lines()[0].caption, "Dienst starten");
    EXPECT_EQ(Log(), "Dienst starten ->offen\r\n ->ok\r\n\r\n");
}

TEST_F(StepList, ResultsAppendToTheLineAndTheLastOneDecides) {
    AddStep("Datenbank anlegen", kStepOpen);
    // Each result appends " -> Fehler" or " -> ok" to the caption and logs the word on its own
    // line. The last result sets the state, so no line stays open.
    AddStepResult(false);
    AddStepResult(true);
    ASSERT_EQ(list_.Lines().size(), 1u);
    EXPECT_EQ(list_.Lines()[0].caption, "Datenbank anlegen -> Fehler -> ok");
    EXPECT_EQ(list_.Lines()[0].state, kStepOk);
    EXPECT_EQ(Log(), "Datenbank anlegen ->offen\r\nFehler\r\nok\r\n");
    EXPECT_EQ(list_.CountInState(kStepOpen), 0);
}

TEST_F(StepList, ValuesAreFilledOnScreenAndKeptRawInTheLog) {
    AddStep("Verzeichnis %a existiert|/opt/tavo/", kStepOk);
    EXPECT_EQ(list_.Lines()[0].caption, "Verzeichnis /opt/tavo/ existiert");
    EXPECT_EQ(Log(), "Verzeichnis %a existiert|/opt/tavo/ ->ok\r\n");
}

TEST_F(StepList, WithoutAFrameTheShellKeepsTheLines) {
    // With no active list, steps go to the default list that ActiveStepList returns, and list_
    // stays untouched.
    SetActiveStepList(nullptr);
    const size_t before = ActiveStepList().Lines().size();
    AddStep("unbeaufsichtigt", kStepError);
    EXPECT_EQ(ActiveStepList().Lines().size(), before + 1);
    EXPECT_TRUE(list_.Empty());
    EXPECT_EQ(Log(), "unbeaufsichtigt ->Fehler\r\n");
}

}  // namespace
}  // namespace tavo
