// The setup's temporary folder is the user's alone: a folder under its name that is a link,
// open to others or someone else's is never used.
#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// lstat reports a symlink's own mode, not its target's. EXPECT is used because the function
// returns a value. If the call fails, the mode comes back as 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

class PrivateTempFolder : public testing::Test {
  protected:
    std::string Base() const { return root_.At("shared/"); }
    // The folder's fixed name under the base: "tavosetup-" followed by the effective uid.
    std::string Fixed() const { return Base() + "tavosetup-" + std::to_string(::geteuid()); }
    void SetUp() override {
        fs::create_directories(Base());
        // The base is open to all and has the sticky bit set, like a shared temporary folder.
        fs::permissions(Base(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    }
    test::TempRoot root_;
};

TEST_F(PrivateTempFolder, IsMadeForTheUserAloneAndUsedAgain) {
    const std::string folder = platform::PrivateTempFolder(Base());
    EXPECT_EQ(folder, Fixed() + "/");
    EXPECT_EQ(folder, platform::PrivateTempFolderName(Base()));
    EXPECT_TRUE(S_ISDIR(ModeOf(Fixed())));
    // The mask drops the type bits, leaving only owner read, write and enter.
    EXPECT_EQ(ModeOf(Fixed()) & 0777, 0700u);
    test::WriteFile(folder + "kept", "x");
    EXPECT_EQ(platform::PrivateTempFolder(Base()), folder);  // the same one, content kept
    EXPECT_EQ(test::ReadFile(folder + "kept"), "x");
}

TEST_F(PrivateTempFolder, AForeignOpenOrLinkedFolderIsNeverUsed) {
    const struct {
        const char* label;
        void (*plant)(const std::string& fixed, const std::string& root);
    } cases[] = {
        {"open to all",
         [](const std::string& fixed, const std::string&) {
             fs::create_directory(fixed);
             fs::permissions(fixed, fs::perms::all, fs::perm_options::replace);
         }},
        {"readable by the group",
         [](const std::string& fixed, const std::string&) {
             fs::create_directory(fixed);
             fs::permissions(fixed, fs::perms::owner_all | fs::perms::group_read,
                             fs::perm_options::replace);
         }},
        {"owned by another user",
         [](const std::string& fixed, const std::string&) {
             fs::create_directory(fixed);
             fs::permissions(fixed, fs::perms::owner_all, fs::perm_options::replace);
             // Changing the owner to uid+4242 needs root, so the loop skips this case for any
             // other user.
             ASSERT_EQ(::chown(fixed.c_str(), ::geteuid() + 4242, ::getegid()), 0);
         }},
        {"a link to a private folder",
         [](const std::string& fixed, const std::string& root) {
             fs::create_directory(root + "/elsewhere");
             fs::permissions(root + "/elsewhere", fs::perms::owner_all, fs::perm_options::replace);
             fs::create_directory_symlink(root + "/elsewhere", fixed);
         }},
        {"a file",
         [](const std::string& fixed, const std::string&) { test::WriteFile(fixed, ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (std::string(c.label) == "owned by another user" && ::geteuid() != 0) continue;
        // Every case plants at the same name, so the base is removed and made again first.
        fs::remove_all(Base());
        SetUp();
        c.plant(Fixed(), root_.path());
        const auto before = ModeOf(Fixed());
        const std::string folder = platform::PrivateTempFolder(Base());
        ASSERT_FALSE(folder.empty());
        EXPECT_NE(folder, Fixed() + "/");
        // rfind(prefix, 0) == 0 holds only when the folder name starts with the fixed name
        // followed by "-".
        EXPECT_EQ(folder.rfind(Fixed() + "-", 0), 0u) << folder;
        // The trailing '/' is dropped so lstat examines the folder itself.
        EXPECT_EQ(ModeOf(folder.substr(0, folder.size() - 1)) & 0777, 0700u);
        EXPECT_TRUE(platform::IsPrivateFolder(folder));
        EXPECT_FALSE(platform::IsPrivateFolder(Fixed()));
        // The planted entry is neither changed in mode, removed nor replaced.
        EXPECT_EQ(ModeOf(Fixed()), before);  // left as it was
    }
}

}  // namespace
}  // namespace tavo
