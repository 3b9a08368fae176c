// Folders root takes over or makes carry no rights of other accounts in their ACLs.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/safe_folder.h"
#include "tests/support/temp_root.h"

namespace tavo::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 4242;
constexpr uid_t kThird = 4243;

// A POSIX ACL as the kernel stores it in its extended attribute: version 2, then entries of
// tag, permissions and id, sorted by tag. Owner rwx, the third account rwx (cut to r-x by the
// mask, so the mode shows nothing others could change), owning group r-x, others r-x.
std::string AclGivingTheThirdAccount() {
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    const Entry entries[] = {
        {0x01, 7, kNone}, {0x02, 7, kThird}, {0x04, 5, kNone}, {0x10, 5, kNone}, {0x20, 5, kNone}};
    std::string blob(4, '\0');
    blob[0] = 2;
    for (const Entry& e : entries) blob.append(reinterpret_cast<const char*>(&e), sizeof e);
    return blob;
}

void SetAcls(const std::string& folder) {
    const std::string acl = AclGivingTheThirdAccount();
    for (const char* name : {"system.posix_acl_access", "system.posix_acl_default"})
        ASSERT_EQ(::setxattr(folder.c_str(), name, acl.data(), acl.size(), 0), 0)
            << name << ": " << errno;
}

bool HasAcl(const std::string& path, const char* name) {
    return ::getxattr(path.c_str(), name, nullptr, 0) >= 0 || errno != ENODATA;
}

void ExpectNoAcls(const std::string& path) {
    EXPECT_FALSE(HasAcl(path, "system.posix_acl_access")) << path;
    EXPECT_FALSE(HasAcl(path, "system.posix_acl_default")) << path;
}

class SafeFolderAcls : public testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root takes another account's folder";
    }
    test::TempRoot root_;
};

TEST_F(SafeFolderAcls, AnEmptyFolderTakenOverLosesTheFormerOwnersAcls) {
    const std::string folder = root_.At("opt/Tavo/");
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
    SetAcls(folder);
    const OpenedFolder opened = OpenSafeFolder(folder, SetupFolderRules(false, true));
    ASSERT_TRUE(opened.ok()) << opened.refusal;
    ExpectNoAcls(folder);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(SafeFolderAcls, AFolderMadeBelowADefaultAclInheritsNothing) {
    const std::string parent = root_.At("opt/");
    fs::create_directories(parent);
    SetAcls(parent);
    // The parent's own access ACL would let the third account in; only its default matters.
    ASSERT_EQ(::removexattr(parent.c_str(), "system.posix_acl_access"), 0);
    const OpenedFolder opened =
        OpenSafeFolder(parent + "Tavo/MYSQL/", SetupFolderRules(true, false));
    ASSERT_TRUE(opened.ok()) << opened.refusal;
    ExpectNoAcls(parent + "Tavo/");
    ExpectNoAcls(parent + "Tavo/MYSQL/");
}

TEST_F(SafeFolderAcls, ATreeTakenBackIsClosedFirstAndRootsWhole) {
    const std::string data = root_.At("srv/data/");
    fs::create_directories(data + "mysql");
    const std::string table = data + "mysql/user.MYD";
    test::WriteFile(table, "table");
    for (const std::string& path : {data, data + "mysql/", table})
        ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
    SetAcls(data);
    ASSERT_TRUE(TakeTreeBack(data));
    ExpectNoAcls(data);
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (const std::string& path : {data, data + "mysql/", table}) {
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << path;
    }
    // A link the former owner left inside is refused: later work by path would meet it.
    fs::create_symlink(root_.At("srv/"), data + "mysql/weg");
    ASSERT_EQ(::lchown((data + "mysql/weg").c_str(), kOther, kOther), 0);
    EXPECT_FALSE(TakeTreeBack(data));
    fs::remove(data + "mysql/weg");
    // A link in the folder's place is not taken, nor what it points to.
    fs::rename(data, root_.At("srv/alt"));
    fs::create_symlink(root_.At("srv/alt"), root_.At("srv/data"));
    ASSERT_EQ(::chown(root_.At("srv/alt").c_str(), kOther, kOther), 0);
    EXPECT_FALSE(TakeTreeBack(data));
    ASSERT_EQ(::stat(root_.At("srv/alt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOther);
}

}  // namespace
}  // namespace tavo::platform
