// The server's folder after the setup prepared it, the uninstall entry, and the check that
// a port is served by one process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/dates.h"
#include "install/server/database_server_setup.h"
#include "install/server/server_uninstall_entry.h"
#include "platform/listening_socket.h"
#include "platform/registry.h"
#include "platform/service_account.h"
#include "setup/installed_product.h"
#include "setup/step_list.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// lstat makes a symlink report its own mode. The 07777 mask keeps the permission, setuid, setgid
// and sticky bits and drops the file-type bits.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // This is an EXPECT, not an ASSERT, because the helper returns a value. If lstat fails, st
    // stays zeroed and 0 is returned.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// lstat here likewise reports a link's own owner, not its target's.
uid_t OwnerOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_uid;
}

// The fixture builds a server folder whose name has a blank. Its data has loose rights (folder
// 0777, table file 0666), while the program and settings file are private. data/mysql also holds a
// symlink to a 0644 file outside the folder. The tests can then see which rights the setup changes
// and that the link's target is left alone.
class ServerFolder : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        ActiveStepList().Clear();
        dir_ = root_.At("opt/Tavo/My SQL/");
        for (const char* folder : {"bin", "share/german", "data/mysql"})
            fs::create_directories(dir_ + folder);
        test::WriteFile(dir_ + "bin/mysqld", "program");
        // 0700 on the program and 0600 on my.ini let the root case show that they are opened to
        // 0755 and 0644.
        fs::permissions(dir_ + "bin/mysqld", fs::perms(0700));
        test::WriteFile(dir_ + "my.ini", "[mysqld]\r\n");
        fs::permissions(dir_ + "my.ini", fs::perms(0600));
        test::WriteFile(dir_ + "data/mysql/user.frm", "table");
        fs::permissions(dir_ + "data/mysql/user.frm", fs::perms(0666));
        fs::permissions(dir_ + "data/mysql", fs::perms(0777));
        test::WriteFile(root_.At("outside"), "not the server's");
        fs::permissions(root_.At("outside"), fs::perms(0644));
        fs::create_symlink(root_.At("outside"), dir_ + "data/mysql/link");
    }
    void TearDown() override { ActiveStepList().Clear(); }

    // The fixture's tree as one installation's work: every file written, every folder made.
    static ServerFolderWork AllWritten() {
        // The written files are given relative to the server folder. The link is not among them.
        ServerFolderWork work;
        work.writtenFiles = {"bin/mysqld", "my.ini", "data/mysql/user.frm"};
        return work;
    }

    test::TempRoot root_;
    std::string dir_;
};

TEST_F(ServerFolder, DataIsPrivateAndTheFoldersTheServerNeedsExist) {
    // Whoever runs the test, lib/plugin must exist afterwards, data and data/mysql must be 0700,
    // and the table file 0600.
    ASSERT_TRUE(PrepareServerFolder(dir_, AllWritten()));
    EXPECT_TRUE(fs::is_directory(dir_ + "lib/plugin"));
    for (const char* path : {"data", "data/mysql"}) EXPECT_EQ(ModeOf(dir_ + path), 0700u) << path;
    EXPECT_EQ(ModeOf(dir_ + "data/mysql/user.frm"), 0600u);
    // A link inside the data is never followed: what it points to keeps its rights.
    EXPECT_EQ(ModeOf(root_.At("outside")), 0644u);
    // Only as root is the folder opened up for the service account and a private tmp made inside
    // it. Otherwise the program keeps 0700 and ServerTempDir falls back to AppInfo.TempDir.
    if (::geteuid() == 0) {
        // The service account must reach the program, its messages and its settings.
        EXPECT_EQ(ModeOf(dir_), 0755u);
        EXPECT_EQ(ModeOf(dir_ + "bin/mysqld"), 0755u);
        EXPECT_EQ(ModeOf(dir_ + "my.ini"), 0644u);
        EXPECT_EQ(ModeOf(dir_ + "tmp"), 0700u);
        EXPECT_EQ(ServerTempDir(dir_), dir_ + "tmp/");
    } else {
        EXPECT_EQ(ModeOf(dir_ + "bin/mysqld"), 0700u);
        EXPECT_EQ(ServerTempDir(dir_), AppInfo.TempDir);
    }
}

TEST_F(ServerFolder, UnderRootTheDataBelongsToTheServiceAccount) {
    // Changing owners needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "only a setup run as root gives folders away";
    ASSERT_TRUE(PrepareServerFolder(dir_, AllWritten()));
    ASSERT_TRUE(GiveServerFolders(dir_, "MySQL5"));
    const passwd* account = ::getpwnam(platform::ServiceAccountName().c_str());
    ASSERT_NE(account, nullptr);
    // The data tree and tmp go to the service account. The program stays root's (uid 0), as does
    // the file the link points to.
    for (const char* path : {"data", "data/mysql", "data/mysql/user.frm", "tmp"})
        EXPECT_EQ(OwnerOf(dir_ + path), account->pw_uid) << path;
    EXPECT_EQ(OwnerOf(dir_ + "bin/mysqld"), 0u);
    EXPECT_EQ(OwnerOf(root_.At("outside")), 0u) << "the link's target stays root's";
}

TEST_F(ServerFolder, TheListNamesTheServerFoldersFirst) {
    // The expected order is the folder itself, then bin, data/wexa, share and files. tmp is last,
    // and only when running as root, matching the test above where tmp exists only under root.
    std::vector<std::string> expected{dir_, dir_ + "bin/", dir_ + "data/wexa/", dir_ + "share/",
                                      dir_ + "files/"};
    if (::geteuid() == 0) expected.push_back(dir_ + "tmp/");
    EXPECT_EQ(ServerListFolders(dir_), expected);
}

class UninstallEntry : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        AppInfo.ProgramName = "tavosetup";
        ActiveStepList().Clear();
    }
    void TearDown() override { ActiveStepList().Clear(); }

    // Value opens the uninstall key read-only. A missing key becomes "(no key)" and an unreadable
    // value "(none)", so a failed write shows up in the compared text.
    static std::string Value(const std::string& name) {
        platform::Registry reg(platform::RegHive::LocalMachine);
        if (!reg.OpenKeyReadOnly(UninstallKey("MySQL5"))) return "(no key)";
        return reg.ReadString(name).value_or("(none)");
    }

    test::TempRoot root_;
};

TEST_F(UninstallEntry, WritesTheEntryAndKeepsTheFirstInstallationDate) {
    RegisterServerUninstallEntry("/opt/Tavo/MYSQL/");
    // The first call writes today's date in DateText form 6 as Installiert.
    EXPECT_EQ(Value("Installiert"), DateText(6, NowDateTime()));
    EXPECT_EQ(Value("DisplayName"), "MySQL");
    // UninstallString is the folder, then AppInfo.ProgramName, then /uninstall /MySQL.
    EXPECT_EQ(Value("UninstallString"), "/opt/Tavo/MYSQL/tavosetup /uninstall /MySQL");
    EXPECT_EQ(Value("Pfad"), "/opt/Tavo/MYSQL/");
    EXPECT_EQ(ActiveStepList().Lines().back().caption,
              "Registryeinträge für MySQL aktualisieren -> ok");
    EXPECT_EQ(ActiveStepList().Lines().back().state, kStepOk);

    {
        platform::Registry reg(platform::RegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(UninstallKey("MySQL5"), false));
        ASSERT_TRUE(reg.WriteString("Installiert", "01.02.2003"));
        ASSERT_TRUE(reg.WriteInteger("Pfad", 7));  // not a string: written again
    }
    RegisterServerUninstallEntry("/srv/db/");
    // The second call, with another folder, keeps the date already stored. It still rewrites
    // UninstallString, and Pfad as well, even though Pfad was left as an integer.
    EXPECT_EQ(Value("Installiert"), "01.02.2003");
    EXPECT_EQ(Value("UninstallString"), "/srv/db/tavosetup /uninstall /MySQL");
    EXPECT_EQ(Value("Pfad"), "/srv/db/");
}

TEST_F(UninstallEntry, AnEntryThatCannotBeReadBackIsAFailedStep) {
    // The machine hive is a folder where its file should be: nothing can be written.
    fs::create_directories(platform::RegistryFileFor(platform::RegHive::LocalMachine));
    RegisterServerUninstallEntry("/opt/Tavo/MYSQL/");
    EXPECT_EQ(ActiveStepList().Lines().back().state, kStepError);
}

// The answer is true only for the pid that holds the listening socket on that port. The parent,
// pid 0, and a port whose listener has closed all give false.
TEST(ProcessAloneListensOn, OnlyTheProcessThatHoldsTheListeningSocket) {
    const test::LoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    EXPECT_TRUE(platform::ProcessAloneListensOn(::getpid(), listener.port()));
    EXPECT_FALSE(platform::ProcessAloneListensOn(::getppid(), listener.port()));
    EXPECT_FALSE(platform::ProcessAloneListensOn(0, listener.port()));
    int unused = 0;
    {
        // The inner listener closes at the end of this block, leaving a port that was just bound
        // and now has no listener.
        const test::LoopbackListener other;
        unused = other.port();
    }
    EXPECT_FALSE(platform::ProcessAloneListensOn(::getpid(), unused)) << "nobody listens";
}

// The setup asks whether its server serves the socket many times while the server starts; the
// server must see no connection for it, or it logs one warning per question.
TEST(SocketServedBy, TheProcessThatListensWithoutAConnectionToIt) {
    const test::TempRoot root;
    const std::string path = root.At("mysqld.sock");
    // The socket is nonblocking so that the accept check below returns at once instead of waiting.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating zero, hence a strict less-than.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    EXPECT_TRUE(platform::SocketServedBy(path, ::getpid()));
    EXPECT_FALSE(platform::SocketServedBy(path, ::getppid()));
    EXPECT_FALSE(platform::SocketServedBy(path, 0));
    // Nobody connected: nothing waits to be accepted.
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
    // EAGAIN shows that nothing was pending: none of the three SocketServedBy calls connected to
    // the socket.
    EXPECT_EQ(errno, EAGAIN);
    // A link to the socket, and a file in its place, are no socket of the process.
    const std::string link = root.At("link.sock");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    // A symlink to the socket, and the plain file below, both give false even for the listening
    // process.
    EXPECT_FALSE(platform::SocketServedBy(link, ::getpid()));
    test::WriteFile(root.At("plain.sock"), "");
    EXPECT_FALSE(platform::SocketServedBy(root.At("plain.sock"), ::getpid()));
    ::close(listener);
    // After close, the socket file still exists at the path, but no process listens behind it, so
    // the answer is false.
    EXPECT_FALSE(platform::SocketServedBy(path, ::getpid())) << "nobody listens";
}

}  // namespace
}  // namespace tavo
