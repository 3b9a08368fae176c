#include "foundation/links.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "platform/process.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

class Links : public testing::Test {
  protected:
    void SetUp() override { test::ResetFoundationState(); }
    test::TempRoot root_;
};

// desktop-file-validate exits 0 for a valid entry (and prints nothing); -1 when it cannot
// start or does not end within ten seconds.
int Validate(const std::string& path) {
    const auto started = platform::SpawnProgram("desktop-file-validate", {path}, "", false);
    if (started.pid < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto code = platform::PollExit(started.pid)) return *code;
        ::usleep(10000);
    }
    ::kill(started.pid, SIGKILL);
    ::waitpid(started.pid, nullptr, 0);
    return -1;
}

TEST_F(Links, SpecialFoldersHangUnderTheRoot) {
    const struct {
        int number;
        std::string folder;
    } cases[] = {
        {2, root_.At("home/tester/.local/share/applications/")},
        {7, root_.At("home/tester/.config/autostart/")},
        {16, root_.At("home/tester/Desktop/")},
        {23, root_.At("usr/local/share/applications/")},
        {24, root_.At("etc/xdg/autostart/")},
        {25, root_.At("home/tester/Desktop/")},  // the desktop of the user the setup is for
        {99, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpecialFolder(c.number), c.folder) << c.number;
        if (!c.folder.empty()) EXPECT_TRUE(fs::is_directory(c.folder)) << c.number;
    }
}

TEST_F(Links, ProgramLinksAreValidDesktopEntries) {
    const std::string program = root_.At("opt/tavo/Tavo");
    fs::create_directories(root_.At("opt/tavo"));
    test::WriteFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    const std::string link = SpecialFolder(2) + "Zelvo Verbindomat Fernwartung.desktop";
    ASSERT_TRUE(CreateWinLink(program, link, root_.At("opt/tavo/"), "/remote \"a b\" 100%"));
    const std::string text = test::ReadFile(link);
    EXPECT_NE(text.find("Name=Zelvo Verbindomat Fernwartung\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=" + program + " /remote \"a b\" \"100%%\"\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Path=" + root_.At("opt/tavo") + "\n"), std::string::npos);

    const std::string web = SpecialFolder(16) + "Homepage besuchen.DESKTOP";
    ASSERT_TRUE(CreateWinLink("http://www.zelvo.de", web, "", ""));
    // Menus list applications only: the address is opened by one.
    EXPECT_NE(test::ReadFile(web).find("Type=Application\nExec=xdg-open http://www.zelvo.de\n"),
              std::string::npos)
        << test::ReadFile(web);

    // The validator comes with the test dependencies (scripts/install-deps).
    ASSERT_FALSE(platform::FindProgram("desktop-file-validate").empty());
    EXPECT_EQ(Validate(link), 0) << text;
    // The validator insists on the lower-case extension; the entry itself is what counts.
    const std::string webCopy = root_.At("web.desktop");
    fs::copy_file(web, webCopy);
    EXPECT_EQ(Validate(webCopy), 0) << test::ReadFile(web);
}

TEST_F(Links, AWrongExtensionIsAnInternalError) {
    test::ScriptedPrompts prompts;
    prompts.ExpectErrorReport({"Endung .DESKTOP fehlt", {}});
    EXPECT_FALSE(CreateWinLink("/bin/true", root_.At("x.lnk"), "", ""));
    EXPECT_FALSE(fs::exists(root_.At("x.lnk")));
}

TEST_F(Links, NoLinkWithoutItsFolder) {
    const fs::path here = fs::current_path();
    fs::current_path(root_.path());
    // A special folder this machine lacks gives the name alone: it must not become a file.
    EXPECT_FALSE(CreateWinLink("/bin/true", SpecialFolder(99) + "Tavo.desktop", "", ""));
    EXPECT_FALSE(fs::exists(root_.At("Tavo.desktop")));
    EXPECT_FALSE(CreateWinLink("/bin/true", root_.At("no/such/Tavo.desktop"), "", ""));
    fs::current_path(here);
}

}  // namespace
}  // namespace tavo
