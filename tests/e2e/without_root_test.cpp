// The built setup run without a window by an ordinary user on the real system: nobody is there
// to type a password, so it asks for none and ends at once, saying how to run it as root.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(WithoutRoot, AnUnattendedRunEndsAtOnceAndNamesTheWaysToRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "the test becomes an ordinary user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const test::TempRoot root;
    fs::permissions(root.path(), fs::perms(0755));
    const std::string folder = root.At("setup folder/");
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const std::string program = folder + "tavosetup";
    fs::copy_file(TAVOSETUP_BINARY, program);
    fs::permissions(program, fs::perms(0755));
    test::WriteFile(folder + "antworten.ini", "[Setup]\nTeil2=0\n");
    const std::string err = root.At("err.txt");

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/silent", "/answers:antworten.ini"},
          std::vector<std::string>{"/uninstall", "/silent"}}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The real system: no private root.
            ::unsetenv("TAVO_ROOT");
            ::unsetenv("SUDO_UID");
            ::unsetenv("PKEXEC_UID");
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(e, 2);
            if (::chdir(folder.c_str()) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                ::_exit(125);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        EXPECT_EQ(test::WaitForExit(pid, 30s), 1) << args[0];
        const std::string text = test::ReadFile(err);
        EXPECT_NE(text.find("braucht Administratorrechte und fragt nicht nach einem Passwort"),
                  std::string::npos)
            << text;
        // The commands to copy, the answer file named from anywhere (pkexec starts in /root).
        std::string line = "'" + program + "'";
        for (const std::string& arg : args)
            line +=
                " " +
                (arg == "/answers:antworten.ini" ? "'/answers:" + folder + "antworten.ini'" : arg);
        EXPECT_NE(text.find("  sudo " + line + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("  pkexec " + line + "\n"), std::string::npos) << text;
    }
    // Nothing was written: no log beside the setup.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    EXPECT_EQ(files.size(), 2u);
}

}  // namespace
}  // namespace tavo
