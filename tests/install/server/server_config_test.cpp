// my.ini as the server setup leaves it, the service's command line and the port override.
#include "install/server/server_config.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/server/server_port.h"
#include "install/server/server_service.h"
#include "setup/step_list.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

// The shape of the carried my.ini: a client section, the server section with some of the
// keys, a comment line, a blank separator and another section.
constexpr const char* kCarriedIni =
    "[client]\r\n"
    "port=3306\r\n"
    "\r\n"
    "[mysqld]\r\n"
    "port=3306\r\n"
    "basedir=.\r\n"
    "datadir=data\r\n"
    "# sizes\r\n"
    "sort_buffer_size=2M\r\n"
    "\r\n"
    "[mysqldump]\r\n"
    "quick\r\n";

// ConfigPath turns backslashes into slashes and wraps the result in double quotes only when it
// contains a blank. An empty path stays empty and unquoted.
TEST(ConfigPath, TurnsBackslashesAndQuotesPathsWithBlanks) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/opt/Tavo/MYSQL/", "/opt/Tavo/MYSQL/"},
        {"/opt/Tavo/My SQL/data/", "\"/opt/Tavo/My SQL/data/\""},
        {"C:\\Programme\\Tavo\\MYSQL\\", "C:/Programme/Tavo/MYSQL/"},
        {"C:\\Program Files\\Tavo\\", "\"C:/Program Files/Tavo/\""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ConfigPath(c.path), c.expected) << c.path;
}

// Each test gets a fresh temp root holding "opt/Tavo/My SQL/" with the carried my.ini. Every
// folder path written into that file therefore contains a blank and must come out quoted.
class ServerConfig : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        // The step list is shared state. Clearing it in SetUp and TearDown keeps one test's
        // captions out of another test's checks of Lines().back().
        ActiveStepList().Clear();
        dir_ = root_.At("opt/Tavo/My SQL/");
        std::filesystem::create_directories(dir_);
        test::WriteFile(dir_ + "my.ini", kCarriedIni);
    }
    void TearDown() override { ActiveStepList().Clear(); }

    test::TempRoot root_;
    std::string dir_;
};

TEST_F(ServerConfig, WritesTheKeysInPlaceAndAddsTheMissingOnesInOrder) {
    // The second argument becomes tmpdir, written unquoted because it has no blank. Without a port
    // override, both port lines stay 3306 and the server binds to every address.
    ASSERT_TRUE(WriteServerConfig(dir_, "/tmp/tavosetup-0/", std::nullopt));
    const std::string quoted = "\"" + dir_;
    // Keys already present are rewritten in place: basedir, datadir, and sort_buffer_size from 2M
    // to 4M. The missing keys follow, in a fixed order, after the last line of [mysqld] and before
    // its blank separator. [client] gains a socket line into data/. The comment line and
    // [mysqldump] are left as they were. log_error points under the temp root's var/log/tavo and
    // is named after the service.
    EXPECT_EQ(test::ReadFile(dir_ + "my.ini"),
              "[client]\r\n"
              "port=3306\r\n"
              "socket=" +
                  quoted +
                  "data/mysqld.sock\"\r\n"
                  "\r\n"
                  "[mysqld]\r\n"
                  "port=3306\r\n"
                  "basedir=" +
                  quoted +
                  "\"\r\n"
                  "datadir=" +
                  quoted +
                  "data/\"\r\n"
                  "# sizes\r\n"
                  "sort_buffer_size=4M\r\n"
                  "language=" +
                  quoted +
                  "share/german/\"\r\n"
                  "lc-messages-dir=" +
                  quoted +
                  "share/\"\r\n"
                  "tmpdir=/tmp/tavosetup-0/\r\n"
                  "max_allowed_packet=64M\r\n"
                  "table_cache=256\r\n"
                  "read_buffer_size=2M\r\n"
                  "read_rnd_buffer_size=4M\r\n"
                  "myisam_sort_buffer_size=64M\r\n"
                  "query_cache_size=0\r\n"
                  "query_cache_type=0\r\n"
                  "net_read_timeout=300\r\n"
                  "net_write_timeout=300\r\n"
                  "secure_file_priv=" +
                  quoted +
                  "files/\"\r\n"
                  "log_error=" +
                  root_.At("var/log/tavo/MySQL5.log") +
                  "\r\n"
                  "bind-address=*\r\n"
                  "\r\n"
                  "[mysqldump]\r\n"
                  "quick\r\n");
    // The ASSERT guards the back() calls below against an empty list.
    ASSERT_FALSE(ActiveStepList().Empty());
    EXPECT_EQ(ActiveStepList().Lines().back().caption, "Anpassen von " + dir_ + "my.ini -> ok");
    EXPECT_EQ(ActiveStepList().Lines().back().state, kStepOk);
}

TEST_F(ServerConfig, PortOverrideListensOnLoopbackOnly) {
    // With port 45123, the [mysqld] port line is replaced rather than added, and bind-address
    // becomes 127.0.0.1.
    ASSERT_TRUE(WriteServerConfig(dir_, "/tmp/t/", 45123));
    const std::string text = test::ReadFile(dir_ + "my.ini");
    // The search starts at [mysqld] because [client] also has a port line.
    const std::string server = text.substr(text.find("[mysqld]"));
    EXPECT_EQ(server.find("port=3306"), std::string::npos) << server;
    EXPECT_NE(server.find("[mysqld]\r\nport=45123\r\n"), std::string::npos) << server;
    EXPECT_NE(server.find("bind-address=127.0.0.1\r\n"), std::string::npos) << server;
    // The clients of the folder reach the server where it listens.
    EXPECT_NE(text.find("[client]\r\nport=45123\r\nsocket=\"" + dir_ + "data/mysqld.sock\"\r\n"),
              std::string::npos)
        << text;
}

// With the TLS flag, three certificate paths under ssl/ and require_secure_transport=ON are
// written. Without the flag, none of these lines may appear.
TEST_F(ServerConfig, WithItsCertificatesTheServerTakesOnlyTlsOverTheNetwork) {
    const struct {
        bool tls;
        bool written;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        // Each case starts again from the carried file, so what it finds was written by its own
        // call.
        test::WriteFile(dir_ + "my.ini", kCarriedIni);
        ASSERT_TRUE(WriteServerConfig(dir_, "/tmp/t/", std::nullopt, c.tls));
        const std::string text = test::ReadFile(dir_ + "my.ini");
        // Each line is searched with a leading "\r\n", so it must begin a line rather than sit
        // inside another one.
        for (const std::string& line : {"ssl_ca=\"" + dir_ + "ssl/ca.pem\"\r\n",
                                        "ssl_cert=\"" + dir_ + "ssl/server-cert.pem\"\r\n",
                                        "ssl_key=\"" + dir_ + "ssl/server-key.pem\"\r\n",
                                        std::string("require_secure_transport=ON\r\n")})
            EXPECT_EQ(text.find("\r\n" + line) != std::string::npos, c.written)
                << c.tls << " " << line << text;
    }
}

TEST_F(ServerConfig, AFileThatCannotBeSavedIsAFailedStep) {
    // The folder is gone: nothing can be written, and the step must not claim success.
    const std::string missing = root_.At("gone/");
    // A folder that does not exist gives false, and the last step line must end in kStepError.
    EXPECT_FALSE(WriteServerConfig(missing, "/tmp/t/", std::nullopt));
    EXPECT_EQ(ActiveStepList().Lines().back().state, kStepError);
}

TEST(ServerService, RunsTheServerWithTheSettingsOfItsOwnFolder) {
    // The program and the --defaults-file argument are both built from the folder, given with its
    // trailing slash. When the folder has a blank, the whole argument is quoted as one word.
    EXPECT_EQ(ServerProgram("/opt/Tavo/MYSQL/"), "/opt/Tavo/MYSQL/bin/mysqld");
    EXPECT_EQ(ServerServiceParameters("/opt/Tavo/MYSQL/"),
              "--defaults-file=/opt/Tavo/MYSQL/my.ini");
    // One word for both the supervisor's and systemd's splitting.
    EXPECT_EQ(ServerServiceParameters("/opt/Tavo/My SQL/"),
              "\"--defaults-file=/opt/Tavo/My SQL/my.ini\"");
}

// ServerPortOverride reads TAVO_SERVER_PORT and accepts only a plain decimal number in 1..65535. A
// leading blank, a sign, a letter, zero, or a value past 65535 (even one past the range of int)
// gives nullopt.
TEST(ServerPort, TheOverrideIsAPortOrNothing) {
    const struct {
        const char* value;  // nullptr: not set
        std::optional<int> expected;
    } cases[] = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"45123", 45123},
        {"1", 1},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"0", std::nullopt},
        {"33o6", std::nullopt},
        {"-1", std::nullopt},
        {" 3307", std::nullopt},
        {"123456789012", std::nullopt},
    };
    // setenv with overwrite replaces the previous row's value, and unsetenv covers the "not set"
    // row.
    for (const auto& c : cases) {
        if (c.value)
            ::setenv("TAVO_SERVER_PORT", c.value, 1);
        else
            ::unsetenv("TAVO_SERVER_PORT");
        EXPECT_EQ(ServerPortOverride(), c.expected) << (c.value ? c.value : "(unset)");
        // LocalServerPort falls back to the default it is passed, 3306 here, whenever there is no
        // valid override.
        EXPECT_EQ(LocalServerPort(3306), c.expected.value_or(3306));
    }
    ::unsetenv("TAVO_SERVER_PORT");
}

}  // namespace
}  // namespace tavo
