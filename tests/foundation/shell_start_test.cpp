/*
 * Tests starting programs, documents and web addresses through the shell-start functions. Each
 * test runs in a temporary root whose bin folder is put first on PATH, so scripts written there,
 * including an xdg-open, are the ones found. A test builds shell scripts with Script and calls
 * StarteDateiP, StarteDateiExeCode, StarteHTML, OpenDocument or ReportStartError. It then checks
 * the files the scripts wrote, the in-memory log and the prompts announced through
 * ScriptedPrompts. A messages hook counts how often a waiting call lets messages run.
 */
#include "foundation/shell_start.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/process_messages.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

class ShellStart : public testing::Test {
  protected:
    void SetUp() override {
        // Clears log buffer and settings such as the thousands separator, so nothing from an
        // earlier test shows up in Log() or in formatted numbers.
        test::ResetFoundationState();
        // getenv gives null when PATH is unset; an empty string is kept then, and TearDown writes
        // that back.
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The folder must exist before it goes first on PATH, so that command lookups find scripts
        // written there ahead of the system's own tools.
        fs::create_directories(root_.At("bin"));
        ::setenv("PATH", (root_.At("bin") + ":" + oldPath_).c_str(), 1);
    }
    // Besides restoring PATH, the hook is cleared because the test lambdas capture locals such as
    // pumped, which no longer exist once the test has returned.
    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        SetProcessMessagesHook({});
    }
    // The log buffer is optional; before anything is logged this gives an empty string.
    std::string Log() const { return AppInfo.LogBuffer.value_or(""); }
    // Writes a sh script under the root, creating its folders, and marks it 0755 so it can be
    // started directly; returns the full path.
    std::string Script(const std::string& relative, const std::string& body) {
        const std::string path = root_.At(relative);
        fs::create_directories(fs::path(path).parent_path());
        test::WriteFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // An xdg-open that writes down what it was asked to open.
    std::string RecordingOpener() {
        // printf '%s\n' puts each argument on its own line and >> appends, so several opens leave
        // one line per target, in call order.
        Script("bin/xdg-open", "printf '%s\\n' \"$@\" >> \"" + root_.At("opened") + "\"");
        return root_.At("opened");
    }

    // Temporary folder holding the bin scripts, the programs and every output file.
    test::TempRoot root_;
    // PATH as it was before SetUp, given back in TearDown.
    std::string oldPath_;
};

// where.txt is written relative to the working folder, so finding it in app/ proves the program
// ran there. args.txt shows the quoted "zwei drei" arriving as a single second argument.
TEST_F(ShellStart, AProgramRunsInItsFolderAndItsExitCodeIsLogged) {
    const std::string program = Script("app/run.sh", "pwd > where.txt; echo \"$1|$2\" > args.txt");
    EXPECT_TRUE(StarteDateiP(program, "eins \"zwei drei\"", false));
    EXPECT_EQ(test::ReadFile(root_.At("app/where.txt")), root_.At("app") + "\n");
    EXPECT_EQ(test::ReadFile(root_.At("app/args.txt")), "eins|zwei drei\n");
    // The log line names the program, the parameters exactly as given and the folder with its
    // trailing slash.
    EXPECT_NE(Log().find("StarteDateiP noAutoClose:" + program +
                         " Parameter:eins \"zwei drei\" Pfad:" + root_.At("app/")),
              std::string::npos);
    // The exit code is logged after the program finishes, so the call waited for it.
    EXPECT_NE(Log().find("Exitcode:0"), std::string::npos);
}

// The script runs about 0.3 s. More than three counted hook calls show the wait loop processes
// messages while the child still runs.
TEST_F(ShellStart, TheWaitingStartKeepsMessagesRunning) {
    int pumped = 0;
    SetProcessMessagesHook([&] { ++pumped; });
    const std::string program = Script("app/slow.sh", "sleep 0.3; exit 7");
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt reason;
    reason.text = "Unbekannter Fehler 7.";
    // The shown text only has to contain "Unbekannter Fehler 7.", because the full message carries
    // more around it.
    reason.textContains = true;
    prompts.Expect(reason);
    EXPECT_FALSE(StarteDateiP(program, "", false));  // exit codes 1..36 are failures
    EXPECT_GT(pumped, 3);
    EXPECT_NE(Log().find("Exitcode:7"), std::string::npos);
}

// A missing folder and a missing file in an existing folder give different reasons. With the last
// argument true, the reason follows on a second line after \r\n. With false, only the first line
// is shown, as the third call expects.
TEST_F(ShellStart, AMissingFileShowsItsReason) {
    test::ScriptedPrompts prompts;
    const std::string missing = root_.At("nowhere/app");
    prompts.Expect({"Fehler beim Starten von: " + missing + "\r\nGrund: Pfad nicht gefunden.", 0});
    EXPECT_FALSE(StarteDateiP(missing, "", true));
    const std::string absent = root_.At("absent");
    prompts.Expect({"Fehler beim Starten von: " + absent + "\r\nGrund: Datei nicht gefunden.", 0});
    EXPECT_FALSE(StarteDateiP(absent, "", true));
    // The missing file is logged with exit code 2.
    EXPECT_NE(Log().find("Exitcode:2"), std::string::npos);
    prompts.Expect({"Fehler beim Starten von: " + absent, 0});
    EXPECT_FALSE(StarteDateiP(absent, "", false));
}

// Code 5 has its own text. With a template, the part after the bar fills %a and the reason fills
// %b, so "Start von %a: %b|x" gives "Start von x: ...". An unknown code shows its number, grouped
// by the thousands separator: 1234 becomes "1.234".
TEST_F(ShellStart, ReportStartErrorReasons) {
    test::ScriptedPrompts prompts;
    prompts.Expect({"Zugriff verweigert.", 0});
    ReportStartError(5);
    prompts.Expect({"Start von x: Es existiert keine Verknüpfung mit der Datei.", 0});
    ReportStartError(31, "Start von %a: %b|x");
    prompts.Expect({"Unbekannter Fehler 1.234.", 0});
    // Set only before the unknown code, whose number is the only output that uses it.
    Separators.thousands = ".";
    ReportStartError(1234);
    // No prompt is expected for 33 or 42, and Pending() == 0 confirms that every expected prompt
    // was used.
    ReportStartError(33);  // nothing to show
    ReportStartError(42);
    EXPECT_EQ(prompts.Pending(), 0u);
}

TEST_F(ShellStart, DocumentsAndAddressesGoToTheDesktop) {
    test::ScriptedPrompts prompts;  // an opened address shows no notice
    const std::string opened = RecordingOpener();
    StarteHTML("www.zelvo.de");
    StarteHTML("https://zelvo.de/x?a=1");
    StarteHTML("abc");  // too short: ignored
    const std::string doc = root_.At("brief.txt");
    test::WriteFile(doc, "text");
    StarteHTML(doc);  // a local path opens as a document
    EXPECT_EQ(test::ReadFile(opened), "http://www.zelvo.de\nhttps://zelvo.de/x?a=1\n" + doc + "\n");
    EXPECT_NE(Log().find("StarteHTML:www.zelvo.de"), std::string::npos);
}

// The opener exits with 3, and the no-association reason is shown.
TEST_F(ShellStart, AnAddressTheDesktopCannotOpenShowsTheReason) {
    Script("bin/xdg-open", "exit 3");  // no tool for it
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt reason;
    reason.text = "Es existiert keine Verknüpfung mit der Datei.";
    prompts.Expect(reason);
    StarteHTML("www.zelvo.de");
    EXPECT_EQ(prompts.Pending(), 0u);
}

// The parameters are trimmed: "  /x  " is logged as "/x".
TEST_F(ShellStart, ExeCodeStartsTheProgramInItsFolder) {
    const std::string program = Script("tool/t.sh", "pwd > where.txt");
    EXPECT_TRUE(StarteDateiExeCode(program, "  /x  "));
    EXPECT_NE(
        Log().find("StarteDateiExeCode:" + program + " Parameter:/x Pfad:" + root_.At("tool/")),
        std::string::npos);
    // The program runs on its own; wait until its mark is written out in full.
    const std::string expected = root_.At("tool") + "\n";
    // The call does not wait for the program, so this polls for up to 5 s every 10 ms. It compares
    // the whole content, not just whether the file exists, so a file still being written does not
    // end the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (test::ReadFile(root_.At("tool/where.txt")) != expected &&
           std::chrono::steady_clock::now() < deadline)
        ::usleep(10000);
    EXPECT_EQ(test::ReadFile(root_.At("tool/where.txt")), expected);
}

// A bar inside the path must not cut the name short or drop the reason in either prompt form.
TEST_F(ShellStart, APathWithABarKeepsItsWholeNameAndTheReason) {
    test::ScriptedPrompts prompts;
    const std::string missing = root_.At("a|b/fehlt.sh");
    prompts.Expect({"Fehler beim Starten von: " + missing + "\r\nGrund: Pfad nicht gefunden.", 0});
    EXPECT_FALSE(StarteDateiP(missing, "", true));
    prompts.Expect({"Fehler beim Starten von: " + missing, 0});
    EXPECT_FALSE(StarteDateiP(missing, "", false));
    // The log holds the template with %a, then a bar, then the whole path, bar included.
    EXPECT_NE(Log().find("Fehler beim Starten von: %a|" + missing), std::string::npos) << Log();
}

// xdg-open may take its time to hand a document over (the desktop asks, a browser starts);
// the window keeps working meanwhile.
TEST_F(ShellStart, TheWaitForTheDesktopOpenerKeepsMessagesRunning) {
    // The opener takes about one second, so more than 20 hook calls during it show the wait for
    // xdg-open keeps messages running.
    Script("bin/xdg-open", "sleep 1");
    int pumped = 0;
    SetProcessMessagesHook([&] { ++pumped; });
    const std::string doc = root_.At("brief.txt");
    test::WriteFile(doc, "text");
    OpenDocument(doc);
    EXPECT_GT(pumped, 20);
    // Reset so the count for StarteHTML stands on its own.
    pumped = 0;
    StarteHTML("www.zelvo.de");
    EXPECT_GT(pumped, 20);
}

}  // namespace
}  // namespace tavo
