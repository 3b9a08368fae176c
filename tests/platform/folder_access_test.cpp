// Whether the server's account reaches a folder, asked as that account, under a private root.
#include "platform/folder_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace tavo::platform {
namespace {

namespace fs = std::filesystem;

TEST(FolderBarringAccount, NamesTheFirstFolderTheAccountCannotEnter) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can ask as another account";
    test::TempRoot root;
    ::chmod(root.path().c_str(), 0711);
    const std::string top = root.At("a/");
    fs::create_directories(top + "b/c");
    const struct {
        const char* account;
        mode_t topMode;
        const char* folder;  // below the root
        const char* barred;  // below the root, "" for none
    } cases[] = {
        {"nobody", 0755, "a/b/c/", ""},
        {"nobody", 0711, "a/b/c/", ""},              // entering is enough
        {"nobody", 0700, "a/b/c/", "a/"},            // a folder of root alone, as below /root
        {"nobody", 0700, "a/neu/MySQL/", "a/"},      // the missing levels are not asked about
        {"nobody", 0754, "a/b/", "a/"},              // reading without entering is not enough
        {"tavo-gibt-es-nicht", 0750, "a/b/", "a/"},  // an account to be made: others' rights
        {"tavo-gibt-es-nicht", 0751, "a/b/", ""},
        {"", 0700, "a/b/", ""},  // the service runs as the caller
    };
    for (const auto& c : cases) {
        ::chmod(top.c_str(), c.topMode);
        const std::string barred = FolderBarringAccount(root.At(c.folder), c.account);
        EXPECT_EQ(barred, *c.barred ? root.At(c.barred) : std::string())
            << c.account << " " << std::oct << c.topMode << " " << c.folder;
    }
}

}  // namespace
}  // namespace tavo::platform
