/*
 * Tests the remote-support helpers. It checks parsing and vetting of the relay host in the maker's
 * reply, and the maker's endpoints together with the loopback test setting that can replace them.
 * It also covers the screen server's command lines and access code, finding its installation
 * through the registry and PATH, matching an installer against carried SHA-256 digests, and the
 * private script that runs the server. PathOf and MakerAddress change process-wide state and reset
 * it in their destructors, so each must live only as long as the case that needs it.
 */
#include "services/remote_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "platform/registry.h"
#include "platform/run_program.h"
#include "services/maker_endpoints.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempRoot;
using test::WriteFile;

// PATH limited to one folder of the test while it lives.
class PathOf {
  public:
    // Keeps the current PATH and leaves only the given folder on it, so a PATH search can find
    // only programs the test made.
    explicit PathOf(const std::string& folder) : old_(std::getenv("PATH")) {
        ::setenv("PATH", folder.c_str(), 1);
    }
    ~PathOf() { ::setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

// Creates parent folders first; the script exits with 0, and mode 0755 makes it executable.
void MakeProgram(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), 0755);
}

// The maker's endpoints as the product knows them, with no test setting in force.
class MakerAddress {
  public:
    // A null setting unsets the endpoint variable so the product's own address is in force; a
    // given setting is put in that variable.
    explicit MakerAddress(const std::string& address, const char* setting = nullptr) {
        AppInfo.MakerWebAddress = address;
        if (setting)
            ::setenv(kMakerEndpointVariable, setting, 1);
        else
            ::unsetenv(kMakerEndpointVariable);
    }
    ~MakerAddress() {
        AppInfo.MakerWebAddress.clear();
        ::unsetenv(kMakerEndpointVariable);
    }
};

// The reply's first line must start with the lower-case key and carry a host that
// RelayHostAccepted takes. An upper-case key, a leading blank, an empty value, markup or an empty
// reply all yield the fallback passed as the second argument.
TEST(RemoteSupportTest, RelayHostComesOnlyFromAWellFormedReply) {
    const MakerAddress maker("www.zelvo.de");
    const struct {
        std::string reply, host;
    } cases[] = {
        {"zielip=relay.zelvo.de\r\n", "relay.zelvo.de"},
        {"zielip=relay.zelvo.de", "relay.zelvo.de"},
        {"zielip=relay.zelvo.de\r\nsecond line\r\n", "relay.zelvo.de"},
        {"ZIELIP=relay.zelvo.de\r\n", "builtin"},
        {" zielip=relay.zelvo.de\r\n", "builtin"},
        {"zielip=\r\n", "builtin"},
        {"<html>nicht gefunden</html>\r\n", "builtin"},
        {"", "builtin"},
        // A reply must not smuggle switches or a second command into the command line.
        {"zielip=relay.zelvo.de -shared\r\n", "builtin"},
        {"zielip=-opts\r\n", "builtin"},
        {"zielip=a;reboot\r\n", "builtin"},
        // Nor send the screen to a host outside the maker's domain.
        {"zielip=relay.example\r\n", "builtin"},
        {"zielip=127.0.0.1\r\n", "builtin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelayHostFromReply(c.reply, "builtin"), c.host) << c.reply;
}

// Accepted are the maker's domain itself, any name ending in a dot followed by it (compared
// regardless of case) and kVncBuiltInRelayHost. A name merely ending in the same letters, the
// domain followed by more labels or a trailing dot, an IP address and the empty string are
// refused.
TEST(RemoteSupportTest, RelayHostsBelongToTheMakersDomain) {
    const MakerAddress maker("www.zelvo.de");
    const struct {
        const char* host;
        bool accepted;
    } cases[] = {
        {"fernwartung.zelvo.de", true}, {"zelvo.de", true},      {"A.B.ZELVO.DE", true},
        {kVncBuiltInRelayHost, true},   {"evilzelvo.de", false}, {"zelvo.de.evil.example", false},
        {"zelvo.de.", false},           {"127.0.0.1", false},    {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(RelayHostAccepted(c.host), c.accepted) << c.host;
}

// Whatever scheme or trailing slash the maker address carries, the base is https without a slash,
// and MakerUrl appends the request's path to it.
TEST(RemoteSupportTest, MakerEndpointsAreHttpsAndOnlyTestsMoveThemToLoopback) {
    {
        const MakerAddress maker("www.zelvo.de");
        EXPECT_EQ(MakerEndpointInForce().baseUrl, "https://www.zelvo.de");
        EXPECT_EQ(MakerEndpointInForce().authorityFile, "");
        EXPECT_EQ(MakerUrl(kSupportPageRequest), "https://www.zelvo.de/php/fernwartung.php");
    }
    {
        const MakerAddress maker("http://www.zelvo.de/");
        EXPECT_EQ(MakerUrl(kVncInstallerRequest), "https://www.zelvo.de/download/x11vnc-setup.sh");
    }
    // The authority files are real ones of the account running the tests: root takes an
    // endpoint only with an authority of root's that no one else can change.
    const test::TempRoot root;
    const std::string ca = root.At("ca.pem");
    const std::string spaced = root.At("a b/ca.pem");
    std::filesystem::create_directories(root.At("a b"));
    test::WriteFile(ca, "authority");
    test::WriteFile(spaced, "authority");
    const std::string maker = "https://www.zelvo.de";
    // The expected base and authority of the bare and missing-authority cases depend on whether
    // the tests run as root.
    const bool asRoot = ::geteuid() == 0;
    // A setting is a loopback https address, a blank, then the authority file, blanks in its path
    // included; the address loses its trailing slash. Outside root, no authority or a missing one
    // is still taken, while any other scheme or host gives the maker's address and no authority.
    const struct {
        std::string setting;
        std::string base;
        std::string authority;
    } cases[] = {
        {"https://127.0.0.1:4433 " + ca, "https://127.0.0.1:4433", ca},
        {"https://localhost:8443/ " + spaced, "https://localhost:8443", spaced},
        // Root takes no endpoint that names no authority of its own.
        {"https://[::1]:8443", asRoot ? maker : "https://[::1]:8443", ""},
        {"https://[::1]:8443 " + root.At("missing.pem"), asRoot ? maker : "https://[::1]:8443",
         asRoot ? "" : root.At("missing.pem")},
        // Anything but https on loopback is no test setting.
        {"http://127.0.0.1:8080 " + ca, maker, ""},
        {"https://evil.example " + ca, maker, ""},
        {"https://127.0.0.1.evil.example /x", maker, ""},
    };
    for (const auto& c : cases) {
        const MakerAddress address("www.zelvo.de", c.setting.c_str());
        EXPECT_EQ(MakerEndpointInForce().baseUrl, c.base) << c.setting;
        EXPECT_EQ(MakerEndpointInForce().authorityFile, c.authority) << c.setting;
    }
    // Under the test setting the loopback host is the maker's domain.
    const MakerAddress address("www.zelvo.de", ("https://127.0.0.1:4433 " + ca).c_str());
    EXPECT_TRUE(RelayHostAccepted("127.0.0.1"));
    EXPECT_FALSE(RelayHostAccepted("relay.example"));
}

// Another account that could write the authority, or put a link in its place, could send
// root's support session anywhere.
TEST(RemoteSupportTest, RootTakesATestEndpointOnlyWithAnAuthorityNoOneElseControls) {
    if (::geteuid() != 0) GTEST_SKIP() << "the rule is root's";
    const test::TempRoot root;
    const std::string good = root.At("good.pem");
    test::WriteFile(good, "authority");
    const std::string foreign = root.At("foreign.pem");
    test::WriteFile(foreign, "authority");
    // Changing the owner to another account needs root, which is why this test skips for anyone
    // else.
    ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
    const std::string writable = root.At("writable.pem");
    test::WriteFile(writable, "authority");
    std::filesystem::permissions(writable, std::filesystem::perms(0666));
    const std::string link = root.At("link.pem");
    std::filesystem::create_symlink(good, link);
    const std::string open = root.At("open/");
    std::filesystem::create_directories(open);
    std::filesystem::permissions(open, std::filesystem::perms(0777));
    test::WriteFile(open + "ca.pem", "authority");
    // An authority owned by another account, writable by all, reached through a link or lying in a
    // folder writable by all must each leave the maker's own address in force; only the plain
    // root-owned file is taken.
    for (const std::string& authority : {foreign, writable, link, open + "ca.pem"}) {
        const MakerAddress address("www.zelvo.de", ("https://127.0.0.1:4433 " + authority).c_str());
        EXPECT_EQ(MakerEndpointInForce().baseUrl, "https://www.zelvo.de") << authority;
    }
    const MakerAddress address("www.zelvo.de", ("https://127.0.0.1:4433 " + good).c_str());
    EXPECT_EQ(MakerEndpointInForce().baseUrl, "https://127.0.0.1:4433");
}

TEST(RemoteSupportTest, CommandLines) {
    // Host and port are joined as connect:host:port after -sync -R.
    EXPECT_EQ(VncConnectParameters("relay.example", 5500), "-sync -R connect:relay.example:5500");
    EXPECT_EQ(VncStopParameters(), "-R stop");
    EXPECT_NE(VncStartParameters().find("-bg"), std::string::npos);
}

// 2 through 65000 are taken; negatives, 0, 1 and anything above 65000 are not.
TEST(RemoteSupportTest, AccessCodeMustBeAPortAboveOne) {
    for (const int code : {-5, 0, 1, 65001}) EXPECT_FALSE(AccessCodeAccepted(code)) << code;
    for (const int code : {2, 5500, 65000}) EXPECT_TRUE(AccessCodeAccepted(code)) << code;
}

// A quoted command yields the folder inside the quotes up to its last slash or backslash, an
// unquoted one is cut at its first blank, and a bare name or empty command has no folder.
TEST(RemoteSupportTest, FolderOfRegisteredCommand) {
    const struct {
        std::string command, folder;
    } cases[] = {
        {"\"/opt/Real VNC/x11vnc\" -connect %1", "/opt/Real VNC/"},
        {"/opt/vnc/x11vnc %1", "/opt/vnc/"},
        {"\"C:\\Programme\\RealVNC\\winvnc4.exe\" \"%1\"", "C:\\Programme\\RealVNC\\"},
        {"x11vnc", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(VncFolderOfCommand(c.command), c.folder) << c.command;
}

// The search order is an uninstall entry, then the registered open command, then PATH; each source
// is added in turn to show that the earlier one wins once present.
TEST(RemoteSupportTest, FindsTheServerInRegistryOrderThenOnPath) {
    TempRoot root;
    const std::string onPath = root.At("bin/");
    const std::string registered = root.At("opt/Real VNC/");
    const std::string byCommand = root.At("opt/by command/");
    MakeProgram(onPath + kVncExeName);
    PathOf path(root.At("bin"));

    // Only on PATH: found there, without an uninstaller.
    VncLocation found = FindVncInstallation();
    ASSERT_TRUE(found.found);
    EXPECT_EQ(found.exePath, onPath + kVncExeName);
    EXPECT_EQ(found.uninstallerPath, "");

    // A registered open command comes before PATH.
    MakeProgram(byCommand + kVncExeName);
    platform::Registry classes(platform::RegHive::ClassesRoot);
    ASSERT_TRUE(classes.OpenKey("\\VNC.ConnectionInfo\\shell\\open\\command", true));
    ASSERT_TRUE(classes.WriteString("", "\"" + byCommand + kVncExeName + "\" %1"));
    EXPECT_EQ(FindVncInstallation().folder, byCommand);

    // An uninstall entry comes first; a folder without the server is passed over.
    MakeProgram(registered + kVncExeName);
    MakeProgram(registered + kVncUninstallerName);
    platform::Registry machine(platform::RegHive::LocalMachine);
    ASSERT_TRUE(machine.OpenKey(
        "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RealVNC_is1", true));
    // The first value names a folder without the server, so the search moves on to the second
    // value, whose leading blanks are dropped.
    ASSERT_TRUE(machine.WriteString("InstallLocation", root.At("leer")));
    ASSERT_TRUE(machine.WriteString("Inno Setup: App Path", "  " + registered));
    found = FindVncInstallation();
    EXPECT_EQ(found.folder, registered);
    EXPECT_EQ(found.exePath, registered + kVncExeName);
    EXPECT_EQ(found.uninstallerPath, registered + kVncUninstallerName);

    // With every folder gone and the program on PATH removed, nothing is left to find.
    fs::remove_all(root.At("opt"));
    fs::remove(onPath + kVncExeName);
    EXPECT_FALSE(FindVncInstallation().found);
}

// Only an installer whose digest the setup carries may start; the carried digest is the one
// of the installer the maker publishes.
TEST(RemoteSupportTest, InstallerDigestMustBeACarriedOne) {
    TempRoot root;
    const std::string file = root.At("installer");
    WriteFile(file, "abc");
    // The digest of the three bytes abc is the standard SHA-256 test value; a missing file gives
    // an empty digest.
    const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(FileSha256(file), digest);
    EXPECT_EQ(FileSha256(root.At("missing")), "");

    // Exactly one digest is carried, that of the file TAVO_VNC_INSTALLER names, so that file
    // passes and any other fails.
    ASSERT_EQ(CarriedInstallerDigests().size(), 1u);
    EXPECT_EQ(CarriedInstallerDigests()[0], FileSha256(TAVO_VNC_INSTALLER));
    EXPECT_TRUE(InstallerDigestCarried(TAVO_VNC_INSTALLER));
    EXPECT_FALSE(InstallerDigestCarried(file));
    EXPECT_FALSE(InstallerDigestCarried(root.At("missing")));

    // The carried list is shared process state, so it is saved and restored around the swap;
    // changing one byte of the file after the swap changes its digest and fails the check.
    const std::vector<std::string> carried = CarriedInstallerDigests();
    SetCarriedInstallerDigestsForTest({digest});
    EXPECT_TRUE(InstallerDigestCarried(file));
    WriteFile(file, "abd");
    EXPECT_FALSE(InstallerDigestCarried(file));
    SetCarriedInstallerDigestsForTest(carried);
}

TEST(RemoteSupportTest, ErrorScriptRunsTheQuotedServerAndRemovesItself) {
    TempRoot root;
    const std::string program = root.At("Real VNC/x11vnc");
    fs::create_directories(root.At("Real VNC"));
    const std::string argsFile = root.At("args");
    // The fake server writes each argument on its own line to the args file, which shows the
    // script passed three separate parameters and quoted the path with its blank.
    WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + argsFile + "'\n");
    ::chmod(program.c_str(), 0755);

    const std::string script = root.At("tmp/x11vnc-connect.sh");
    fs::create_directories(root.At("tmp"));
    WriteFile(script, "old");
    // Overwrites the old content, and the resulting mode 0700 lets only the owner read, write and
    // run the script.
    ASSERT_TRUE(WritePrivateScript(
        script, ErrorScriptText(program, VncConnectParameters("relay.example", 5500))));
    struct stat st {};
    ASSERT_EQ(::stat(script.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Standard input is /dev/null here, so the closing question returns at once.
    EXPECT_EQ(platform::RunProgram("sh", {script}), 0);
    EXPECT_EQ(ReadFile(argsFile), "-sync\n-R\nconnect:relay.example:5500\n");
    EXPECT_FALSE(fs::exists(script));

    // A link in place of the script is replaced, never followed.
    const std::string target = root.At("target");
    WriteFile(target, "keep");
    fs::create_symlink(target, script);
    // A link at the script's name is replaced by a regular file, so its target keeps its bytes; a
    // folder that does not exist makes the write fail.
    ASSERT_TRUE(WritePrivateScript(script, "new"));
    EXPECT_EQ(ReadFile(target), "keep");
    EXPECT_FALSE(fs::is_symlink(script));
    EXPECT_FALSE(WritePrivateScript(root.At("no such folder/script.sh"), "x"));
}

}  // namespace
}  // namespace tavo
