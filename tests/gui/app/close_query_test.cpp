/*
 * Checks that closing the main window asks before quitting, with a question that depends on
 * whether SetupState is in install or uninstall mode. Scripted prompts answer each question in
 * queue order: "Nein" keeps the window open and logs the answer, while "Ja" lets it close. An
 * orderly end closes the window without any question.
 */
#include <QApplication>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/orderly_end.h"
#include "gui/app/mainform.h"
#include "setup/setup_state.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/setup_state_fixture.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

class CloseQuery : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        test::UseSetupStateOfThisBuild();
        AppInfo.TempDir = root_.At("tmp/");
    }
    // The log is read from the in-memory buffer, which gives an empty text when nothing was
    // logged.
    static std::string Log() { return AppInfo.LogBuffer.value_or(""); }

    test::TempRoot root_;
};

TEST_F(CloseQuery, ClosingTheWindowAsksAndNoKeepsIt) {
    const struct {
        bool installMode;
        const char* question;
    } cases[] = {
        {true, "Wollen Sie das Setup wirklich abbrechen?"},
        {false, "Wollen Sie die Deinstallation wirklich abbrechen?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        // State is reset for each case, so the log lines of the first case cannot satisfy the
        // second case's searches.
        test::ResetFoundationState();
        TMainform form;
        form.show();
        // The mode is set after the form is built and shown, so the question is chosen only when
        // the close is requested.
        SetupState.installMode = c.installMode;
        test::ScriptedPrompts prompts;
        // The first answer, 1, must log "Nein" and also checks the buttons and the picture. The
        // second expectation, answer 0, checks only the text and leads to "Ja".
        test::ExpectedPrompt no(c.question, 1);
        no.buttons = std::vector<std::string>{"&Ja, bitte", "Nein, danke"};
        no.picture = bi_setup;
        prompts.Expect(no).Expect(c.question, 0);
        EXPECT_FALSE(form.close());
        EXPECT_TRUE(form.isVisible());
        EXPECT_NE(Log().find("Programm beenden: Nein\r\n"), std::string::npos) << Log();
        EXPECT_TRUE(form.close());
        EXPECT_FALSE(form.isVisible());
        EXPECT_NE(Log().find("Programm beenden: Ja\r\n"), std::string::npos) << Log();
    }
}

TEST_F(CloseQuery, AnOrderlyEndDoesNotAsk) {
    TMainform form;
    form.show();
    // No answer is queued; Asked() records every question, so a size of 0 proves none was asked.
    test::ScriptedPrompts prompts;  // no question
    OrderlyEnd();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(prompts.Asked().size(), 0u);
}

}  // namespace
}  // namespace tavo
