// Which statements give root its password, by the server's version.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/server/secure_server.h"

namespace tavo {
namespace {

// Each row pairs a version string, as the server reports it, with whether UsesAccountStatements
// picks the ALTER USER/CREATE USER form. By the table, MySQL from 5.7 and MariaDB from 10.4 get
// it. A "5.5.5-" prefix before a MariaDB version is judged by the version after it, so
// "5.5.5-10.6.16-MariaDB" counts as 10.6.
TEST(RootStatements, ServersWithAccountViewsGetAccountStatements) {
    const struct {
        const char* version;
        bool accountStatements;
    } cases[] = {
        {"5.0.51a-community-nt", false},
        {"5.1.73", false},
        {"5.6.51-log", false},
        {"5.7.44", true},
        {"8.0.36", true},
        {"5.5.68-MariaDB", false},
        {"10.3.39-MariaDB-0+deb10u1", false},
        {"10.4.0-MariaDB", true},
        {"10.11.6-MariaDB-0+deb12u1", true},
        {"11.4.2-MariaDB", true},
        {"5.5.5-10.3.39-MariaDB", false},  // the prefix older MariaDB servers send
        {"5.5.5-10.6.16-MariaDB", true},
        {"", true},  // unreadable: the old statements would fail on a current server
    };
    // The version is streamed into the failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(UsesAccountStatements(c.version), c.accountStatements) << c.version;
}

// On a 5.0 server, root's password is set by updating mysql.user directly, with the password
// inside double quotes. allHosts then deletes every root row whose host is not one of the three
// loopback names. Its GRANT gives the tavo account on any host the wexa database and sets that
// account's password in the same statement.
TEST(RootStatements, OldPrivilegeTablesKeepRootLocalAndGrantTheProductItsDatabase) {
    const RootStatements s = RootAccountStatements("5.0.51a", "Geheim_12", {"localhost"});
    EXPECT_EQ(s.password, std::vector<std::string>{
                              "UPDATE mysql.user SET mysql.user.Password=password(\"Geheim_12\") "
                              "WHERE mysql.user.user=\"root\""});
    EXPECT_EQ(s.allHosts,
              (std::vector<std::string>{
                  "DELETE FROM mysql.user WHERE mysql.user.user=\"root\" AND mysql.user.host NOT "
                  "IN (\"localhost\", \"127.0.0.1\", \"::1\")",
                  "GRANT ALL PRIVILEGES ON `wexa`.* TO 'tavo'@'%' IDENTIFIED BY 'Geheim_12'"}));
}

TEST(RootStatements, RootStaysLocalAndThePCsGetTheProductAccount) {
    // root@% of an earlier installation goes; the local accounts get the password.
    const RootStatements s = RootAccountStatements("10.11.6-MariaDB", "Geheim_12",
                                                   {"localhost", "127.0.0.1", "%", "::1", "pc7"});
    EXPECT_EQ(s.password,
              (std::vector<std::string>{"ALTER USER 'root'@'localhost' IDENTIFIED BY 'Geheim_12'",
                                        "ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY 'Geheim_12'",
                                        "ALTER USER 'root'@'::1' IDENTIFIED BY 'Geheim_12'"}));
    // The other root hosts, % and pc7, are dropped. The tavo account is created if missing, then
    // its password and TLS requirement are set again, its privileges are revoked and only wexa is
    // granted, so a kept account ends with exactly that grant.
    EXPECT_EQ(s.allHosts, (std::vector<std::string>{
                              "DROP USER 'root'@'%'", "DROP USER 'root'@'pc7'",
                              "CREATE USER IF NOT EXISTS 'tavo'@'%' IDENTIFIED BY 'Geheim_12'",
                              "ALTER USER 'tavo'@'%' IDENTIFIED BY 'Geheim_12' REQUIRE NONE",
                              "REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'tavo'@'%'",
                              "GRANT ALL PRIVILEGES ON `wexa`.* TO 'tavo'@'%'"}));
    // Where the server speaks TLS, the PCs' account requires it, also when it was kept.
    const RootStatements tls =
        RootAccountStatements("10.11.6-MariaDB", "Geheim_12", {"localhost"}, true);
    // With the TLS flag, both CREATE and ALTER carry REQUIRE SSL instead of REQUIRE NONE. No DROP
    // lines appear because only localhost was given.
    EXPECT_EQ(tls.allHosts,
              (std::vector<std::string>{
                  "CREATE USER IF NOT EXISTS 'tavo'@'%' IDENTIFIED BY 'Geheim_12' REQUIRE SSL",
                  "ALTER USER 'tavo'@'%' IDENTIFIED BY 'Geheim_12' REQUIRE SSL",
                  "REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'tavo'@'%'",
                  "GRANT ALL PRIVILEGES ON `wexa`.* TO 'tavo'@'%'"}));
    // On an old-table server, the TLS requirement goes at the end of the single GRANT that also
    // sets the password.
    EXPECT_EQ(
        RootAccountStatements("5.1.73", "Geheim_12", {"localhost"}, true).allHosts.back(),
        "GRANT ALL PRIVILEGES ON `wexa`.* TO 'tavo'@'%' IDENTIFIED BY 'Geheim_12' REQUIRE SSL");
    // Without a local root account there is no password to set: the step fails.
    EXPECT_TRUE(RootAccountStatements("10.11.6-MariaDB", "Geheim_12", {"%"}).password.empty());
}

TEST(RootStatements, APasswordPastThePageRulesStaysALiteral) {
    // Only letters, digits and "_" pass the page; a bypassed page must not open the statement.
    const RootStatements next = RootAccountStatements("10.11.6-MariaDB", "a'b\"c\\", {"localhost"});
    // The ASSERT stops the test before password[0] is read from an empty list.
    ASSERT_EQ(next.password.size(), 1u);
    EXPECT_EQ(next.password[0], "ALTER USER 'root'@'localhost' IDENTIFIED BY 'a\\'b\\\"c\\\\'");
    EXPECT_EQ(next.allHosts.at(0),
              "CREATE USER IF NOT EXISTS 'tavo'@'%' IDENTIFIED BY 'a\\'b\\\"c\\\\'");
    // Host names are escaped the same way inside DROP USER.
    EXPECT_EQ(RootAccountStatements("10.11.6-MariaDB", "x", {"o'h"}).allHosts.at(0),
              "DROP USER 'root'@'o\\'h'");
    // With an empty host list, the old form still yields one password statement. Its double quote
    // is escaped, so everything after it stays inside the password() literal.
    const RootStatements old = RootAccountStatements("5.1.73", "x\"); DROP DATABASE y; --", {});
    ASSERT_EQ(old.password.size(), 1u);
    EXPECT_EQ(old.password[0],
              "UPDATE mysql.user SET mysql.user.Password=password(\"x\\\"); DROP DATABASE y; --\") "
              "WHERE mysql.user.user=\"root\"");
}

}  // namespace
}  // namespace tavo
