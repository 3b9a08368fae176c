// The database server the setup carries: extracted from the built setup, it starts from its
// own folder and lets the administrator in over TCP without a password.
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/client_library.h"
#include "payload/carried_libraries.h"
#include "payload/payload_frames.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_port.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The server refuses to run as root; under root the tree goes to an unprivileged account.
std::vector<std::string> AccountArguments(const std::string& root, const std::string& tree) {
    // Without root the server runs as the caller's own account, so no --user argument is added and
    // nothing changes owner.
    if (::geteuid() != 0) return {};
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return {};
    // Group and others get only execute on the root, so the unprivileged account can pass through
    // it to the tree but cannot list it.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // lchown changes each link itself rather than its target. The iterator skips the tree folder
    // itself, which chown covers below.
    for (const auto& item : fs::recursive_directory_iterator(tree))
        ::lchown(item.path().c_str(), nobody->pw_uid, nobody->pw_gid);
    ::chown(tree.c_str(), nobody->pw_uid, nobody->pw_gid);
    return {"--user=nobody"};
}

// The server's output goes to tree + "server.err".
pid_t StartServer(const std::string& tree, std::vector<std::string> args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child's exit codes tell failures apart: 126 when the folder cannot be entered, 127
        // when the exec fails.
        if (::chdir(tree.c_str()) != 0) ::_exit(126);
        // The relative name lands in the tree because of the chdir above. O_CLOEXEC closes this
        // descriptor at exec, while the dup2 copies on 1 and 2 stay open. If the open fails, the
        // server writes to the test's own output.
        const int err = ::open("server.err", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (err >= 0) {
            ::dup2(err, 1);
            ::dup2(err, 2);
        }
        const std::string program = tree + "bin/mysqld";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        // args is taken by value, so data() yields the writable char pointers execv needs, owned
        // by this child's copy.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Connects as root without a password, retrying while the server comes up; gives up when
// the server has ended.
bool ConnectAsRoot(pid_t server, int port, std::string& version, int& exitCode) {
    const auto& api = ClientLibraryEntries();
    // 300 attempts with 100 ms pauses give the server roughly 30 seconds plus connect time.
    for (int attempt = 0; attempt < 300; ++attempt) {
        // A zero wait only polls: -1 means the server still runs; any other value is its exit
        // code, left in exitCode for the caller.
        if ((exitCode = test::WaitForExit(server, 0ms)) != -1) return false;
        MYSQL* mysql = api.mysql_init(nullptr);
        const bool connected = api.mysql_real_connect(mysql, "127.0.0.1", "root", "", nullptr,
                                                      static_cast<unsigned>(port), nullptr, 0);
        // The version string is copied before mysql_close frees the handle.
        if (connected) version = api.mysql_get_server_info(mysql);
        api.mysql_close(mysql);
        if (connected) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Where the loader finds each library of a program: soname -> path, as ldd tells it.
std::map<std::string, std::string> ResolvedLibraries(const std::string& program) {
    std::map<std::string, std::string> found;
    FILE* pipe = ::popen(("ldd '" + program + "'").c_str(), "r");
    if (!pipe) return found;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string name, arrow, path;
        // A line such as "libz.so.1 => /usr/lib/libz.so.1 (0x...)" is kept; lines without "=>" are
        // skipped. A missing library reads "=> not found", which stores "not" as its path.
        if (in >> name >> arrow >> path && arrow == "=>") found[name] = path;
    }
    ::pclose(pipe);
    return found;
}

std::string ExtractServer(const test::TempRoot& root) {
    SetPayloadSourceFile(TAVO_SETUP_FILE);
    const std::string tree = root.At("MYSQL") + "/";
    {
        // The frame lives only inside this block, so it is gone before the payload source is
        // reset.
        TFrame_Data_MySQL frame;
        // EXPECT rather than ASSERT, so the tree path is still returned and the later checks
        // report what is missing.
        EXPECT_TRUE(frame.Loaded());
        EXPECT_TRUE(frame.mysql.ExtractAll(tree));
    }
    SetPayloadSourceFile("");
    return tree;
}

TEST(ServerPayload, TheTreeComesOutCompleteAndPrivate) {
    test::TempRoot root;
    const std::string tree = ExtractServer(root);
    EXPECT_TRUE(fs::is_directory(tree + "lib/plugin"));
    std::size_t below = 0;
    for (const auto& item : fs::recursive_directory_iterator(tree + "data")) {
        ++below;
        EXPECT_EQ(
            item.symlink_status().permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none)
            << item.path();
    }
    // More than 10 entries, so an empty or near-empty data folder cannot pass the loop's checks
    // unexamined.
    EXPECT_GT(below, 10u);
    EXPECT_EQ(fs::status(tree + "data").permissions(), fs::perms::owner_all);
    EXPECT_EQ(::access((tree + "bin/mysqld").c_str(), X_OK), 0);
}

TEST(ServerPayload, ACarriedLibraryTheSystemLacksStaysAndIsUsed) {
    test::TempRoot root;
    const std::string tree = ExtractServer(root);
    const SystemLibraryLookup system = LoaderCacheLookup();
    // Without a system libz the hidden-libz case below would prove nothing.
    ASSERT_TRUE(system("libz.so.1"));
    // The system's copy of libz "hidden": the carried one must stay and be found.
    const auto removed = RemoveSystemProvidedLibraries(
        tree, [&](const std::string& soname) { return soname != "libz.so.1" && system(soname); });
    EXPECT_TRUE(fs::exists(tree + "lib/libz.so.1"));
    EXPECT_FALSE(fs::exists(tree + "lib/libssl.so.3"));
    EXPECT_NE(std::find(removed.begin(), removed.end(), tree + "lib/libssl.so.3"), removed.end());
    const auto libraries = ResolvedLibraries(tree + "bin/mysqld");
    EXPECT_EQ(fs::canonical(libraries.at("libz.so.1")), fs::canonical(tree + "lib/libz.so.1"));
    // rfind(tree, 0) is npos when the path does not start with the tree, so libssl resolves to the
    // system's copy.
    EXPECT_EQ(libraries.at("libssl.so.3").rfind(tree, 0), std::string::npos);
}

TEST(ServerPayload, ExtractedServerStartsFromItsFolderAndAdmitsRoot) {
    test::TempRoot root;
    const std::string tree = ExtractServer(root);
    // The installed server takes the system's copy of every library the system has.
    RemoveSystemProvidedLibraries(tree, LoaderCacheLookup());
    const auto libraries = ResolvedLibraries(tree + "bin/mysqld");
    for (const char* soname : {"libssl.so.3", "libcrypto.so.3", "libz.so.1"}) {
        ASSERT_TRUE(libraries.count(soname)) << soname;
        EXPECT_EQ(libraries.at(soname).rfind(tree, 0), std::string::npos)
            << soname << " " << libraries.at(soname);
        EXPECT_FALSE(fs::exists(tree + "lib/" + soname)) << soname;
    }
    for (const auto& [soname, path] : libraries)
        EXPECT_NE(path, "not") << soname << " is not found at all";
    ASSERT_EQ(LoadClientLibrary(TAVO_LIBMYSQL), ClientLibraryStateCode::Ready);

    const std::vector<std::string> account = AccountArguments(root.path(), tree);
    // The free port found may be taken by another test before the server binds it: a
    // server that ends before it admits anyone is started again on another port.
    std::string version;
    int code = -1;
    int port = 0;
    pid_t server = -1;
    bool connected = false;
    // Up to 3 starts; a retry happens only when the previous server has ended. For example, a
    // server that exits with 1 because its port was taken gets a second start on a new port, while
    // one still running after the 30 seconds does not.
    for (int attempt = 0; attempt < 3 && !connected && (attempt == 0 || code != -1); ++attempt) {
        port = test::FreeLoopbackPort();
        ASSERT_NE(port, 0);
        std::vector<std::string> args{"--defaults-file=" + tree + "my.ini",
                                      "--port=" + std::to_string(port), "--bind-address=127.0.0.1",
                                      "--socket=" + tree + "data/test.sock",
                                      "--tmpdir=" + tree + "data"};
        args.insert(args.end(), account.begin(), account.end());
        server = StartServer(tree, args);
        ASSERT_GT(server, 0);
        code = -1;
        connected = ConnectAsRoot(server, port, version, code);
    }
    // code -1 means the last server still runs, connected or not; SIGTERM asks it to shut down,
    // and the exit code is checked at the end.
    if (code == -1) {
        ::kill(server, SIGTERM);
        code = test::WaitForExit(server, 60s);
    }
    UnloadClientLibrary();

    const std::string errors = test::ReadFile(tree + "server.err");
    EXPECT_TRUE(connected) << "root could not log in on port " << port << "\n" << errors;
    std::istringstream lines(errors);
    // Only warning lines are checked, for a file the server looked for and did not find.
    for (std::string line; std::getline(lines, line);)
        if (line.find("[Warning]") != std::string::npos)
            EXPECT_EQ(line.find("No such file or directory"), std::string::npos) << line;
    // version stays empty when root never logged in, so this fails alongside the connect check.
    EXPECT_NE(version.find("MariaDB"), std::string::npos) << version;
    EXPECT_EQ(code, 0) << "the server did not stop cleanly on SIGTERM";
}

}  // namespace
}  // namespace tavo
