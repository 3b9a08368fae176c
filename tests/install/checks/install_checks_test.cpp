// The checks before an installation writes anything, as the wizard and runs without a window
// make them.
#include "install/checks/install_checks.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "setup/step_list.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// All four combinations are checked, and only the one with neither part gives a text.
TEST(NothingToInstallText, RefusesOnlyChoicesWithoutServerAndProgram) {
    const struct {
        bool server, program;
        const char* text;
    } cases[] = {
        {true, true, ""},
        {true, false, ""},
        {false, true, ""},
        {false, false, "Sie installieren nichts, bitte überprüfen Sie Ihre Angaben"},
    };
    for (const auto& c : cases) {
        InstallChoices choices;
        choices.installServer = c.server;
        choices.installProgram = c.program;
        EXPECT_EQ(NothingToInstallText(choices), c.text) << c.server << c.program;
    }
}

class FolderUsableTest : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        // The step list is global, so it is cleared to let Steps see only this test's lines.
        ActiveStepList().Clear();
    }
    // Writes each step line as its caption followed by its state in brackets, one line per step.
    static std::string Steps() {
        std::string all;
        for (const StepLine& line : ActiveStepList().Lines())
            all += line.caption + " [" + std::to_string(line.state) + "]\n";
        return all;
    }

    test::TempRoot root_;
};

TEST_F(FolderUsableTest, AMissingFolderIsMadeAndProbed) {
    const std::string folder = root_.At("opt/tavo/");
    // No prompt is expected here, since making and probing the folder should pass without a
    // question.
    test::ScriptedPrompts none;
    EXPECT_TRUE(FolderUsable(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(folder + "test.txt")) << "the probe is removed again";
    EXPECT_EQ(Steps(), "Verzeichnis " + folder + " existiert noch nicht. Anlegen... -> ok [147]\n");
}

TEST_F(FolderUsableTest, AFolderThatCannotBeMadeIsRefused) {
    // A plain file at opt blocks the creation of opt/tavo below it.
    test::WriteFile(root_.At("opt"), "a file where the folder should go");
    test::ScriptedPrompts prompts;
    prompts.Expect(
        "Verzeichnis konnte nicht erstellt werden.\r\nÜberprüfen Sie Ihre Rechte und probieren "
        "Sie es danach noch einmal.",
        0);
    EXPECT_FALSE(FolderUsable(root_.At("opt/tavo/")));
}

TEST_F(FolderUsableTest, AFolderThatFailsTheProbeIsNamedWithTheReason) {
    // The probe's name taken by a folder that cannot be removed: the probe cannot write.
    const std::string folder = root_.At("opt/tavo/");
    // A non-empty folder named test.txt takes the probe's place, so writing the probe fails.
    fs::create_directories(folder + "test.txt/inside");
    test::ScriptedPrompts prompts;
    // The message names the folder and the reason, and is answered with 0.
    prompts.Expect("Fehler in " + folder + " ist: Schreibfehler", 0);
    EXPECT_FALSE(FolderUsable(folder));
    EXPECT_TRUE(fs::is_directory(folder + "test.txt/inside")) << "nothing of it is deleted";
}

}  // namespace
}  // namespace tavo
