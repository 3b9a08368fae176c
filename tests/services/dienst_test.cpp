// TDienst against the real supervisor under a private root, with a small service program.
#include "services/dienst.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "tests/services/service_tree.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

// The service program is placed in a path with a blank in it. report_ is the file it writes when
// started with --report, and ReportedPid reads a pid from it.
class DienstTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree_ = root_.At("opt/Mein Server/");
        program_ = test::PlaceServiceProgram(root_.path(), TAVO_SERVICE_DAEMON, tree_);
        report_ = tree_ + "data/report";
    }
    void TearDown() override {
        // A service a failed test left running must not outlive the root.
        if (const pid_t pid = test::ReportedPid(report_); pid > 0) ::kill(pid, SIGKILL);
    }

    // This gives "<no record>" when the service's record cannot be opened and "" when the record
    // has no ImagePath, so a removed record can be told apart from an empty value.
    std::string ImagePath(const std::string& name) {
        platform::Registry reg(platform::RegHive::LocalMachine);
        if (!reg.OpenKeyReadOnly(platform::ServiceRecordKey(name))) return "<no record>";
        return reg.ReadString("ImagePath").value_or("");
    }

    test::TempRoot root_;
    std::string tree_, program_, report_;
};

TEST_F(DienstTest, RunsAServiceThroughItsWholeLife) {
    TDienst dienst("TavoTest");
    // While the service is not installed, Open fails with 1060, the code whose text is "does not
    // exist".
    ASSERT_TRUE(dienst.OpenManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    EXPECT_FALSE(dienst.Open());
    EXPECT_EQ(dienst.LastErrorCode, 1060);

    ASSERT_TRUE(dienst.Install(program_, "--report \"" + report_ + "\"", true, false))
        << dienst.LastErrorText;
    EXPECT_EQ(dienst.LastErrorCode, 0);
    // The path holds a blank: it is quoted in the registered command line.
    EXPECT_EQ(ImagePath("TavoTest"), "\"" + program_ + "\" --report \"" + report_ + "\"");

    // A second object with the same name finds the service already there; Install still returns
    // true, with code 1073 and its text.
    TDienst second("TavoTest");
    EXPECT_TRUE(second.Install(program_, "", true, false));
    EXPECT_EQ(second.LastErrorCode, 1073);
    EXPECT_EQ(second.LastErrorText, "The specified service already exists in this database.");

    ASSERT_TRUE(dienst.Start()) << dienst.LastErrorText;
    // The service is now running: the state is 4, IsRunning is true and IsStopped is false.
    EXPECT_EQ(dienst.State(), 4u);
    EXPECT_TRUE(dienst.IsRunning());
    EXPECT_FALSE(dienst.IsStopped());
    // Start may return before the program has written its pid, so the report is awaited before the
    // pid is read.
    ASSERT_TRUE(test::WaitFor([&] { return test::ReportedPid(report_) > 0; }));
    const pid_t pid = test::ReportedPid(report_);
    EXPECT_TRUE(test::ProcessLives(pid));

    // Open succeeds here; the short-circuit then reaches Start, which fails with 1056.
    EXPECT_FALSE(second.Open() && second.Start());
    EXPECT_EQ(second.LastErrorCode, 1056);
    EXPECT_EQ(second.LastErrorText, "An instance of the service is already running.");

    // Stop returns once the service has stopped: no polling needed after it.
    ASSERT_TRUE(dienst.Stop()) << dienst.LastErrorText;
    // The state is now 1, and IsStopped holds.
    EXPECT_EQ(dienst.State(), 1u);
    EXPECT_TRUE(dienst.IsStopped());
    EXPECT_FALSE(test::ProcessLives(pid));
    // A second Stop fails with 1062.
    EXPECT_FALSE(dienst.Stop());
    EXPECT_EQ(dienst.LastErrorCode, 1062);

    EXPECT_TRUE(dienst.Remove()) << dienst.LastErrorText;
    TDienst after("TavoTest");
    EXPECT_FALSE(after.Open());
    EXPECT_EQ(after.LastErrorCode, 1060);
    EXPECT_EQ(after.LastErrorText, "The specified service does not exist.");
    // Removing what is not there counts as removed.
    EXPECT_TRUE(after.Remove());
    EXPECT_EQ(after.LastErrorCode, 1060);
    EXPECT_EQ(ImagePath("TavoTest"), "<no record>");
}

TEST_F(DienstTest, RunsTheServiceUnderTheAccountItWasGiven) {
    TDienst dienst("TavoAccount");
    ASSERT_TRUE(dienst.Install(program_, "--report \"" + report_ + "\"", false, false))
        << dienst.LastErrorText;
    platform::Registry reg(platform::RegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKeyReadOnly(platform::ServiceRecordKey("TavoAccount")));
    const std::string account = reg.ReadString("ObjectName").value_or("");
    // The record's Start and Type values are read with defaults that the expected values rule out,
    // so a missing value fails.
    EXPECT_EQ(reg.ReadInteger("Start").value_or(0), 3);
    EXPECT_EQ(reg.ReadInteger("Type").value_or(0), 0x10);
    EXPECT_EQ(reg.ReadInteger("AccountCreated").value_or(-1), 0);

    // Start is reached only if Open succeeds; the error text of whichever failed is shown.
    ASSERT_TRUE(dienst.Open() && dienst.Start()) << dienst.LastErrorText;
    ASSERT_TRUE(test::WaitFor([&] { return test::ReportedPid(report_) > 0; }));
    std::ifstream in(report_);
    long uid = -1;
    in >> uid;
    // The expected account depends on how the test runs: as root the service runs as "nobody" with
    // nobody's uid, otherwise it is "LocalSystem" with the test's own uid.
    if (::geteuid() == 0) {
        // Never root: the setup's service account, which owns the data folder.
        EXPECT_EQ(account, "nobody");
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        EXPECT_EQ(uid, static_cast<long>(nobody->pw_uid));
    } else {
        EXPECT_EQ(account, "LocalSystem");
        EXPECT_EQ(uid, static_cast<long>(::getuid()));
    }
    EXPECT_TRUE(dienst.Remove()) << dienst.LastErrorText;  // stops the running service first
    // The reported process has to end after Remove.
    EXPECT_TRUE(test::WaitFor([&] { return !test::ProcessLives(test::ReportedPid(report_)); }));
    TDienst after("TavoAccount");
    EXPECT_FALSE(after.Open());
    EXPECT_EQ(after.LastErrorCode, 1060);
}

TEST_F(DienstTest, StopWaitsOutTheHintOnlyForAServiceThatIgnoresIt) {
    TDienst dienst("TavoStur");
    ASSERT_TRUE(
        dienst.Install(program_, "--ignore-term --report \"" + report_ + "\"", false, false))
        << dienst.LastErrorText;
    // With --ignore-term the program ignores the stop request, so Stop has to wait out the hint
    // and then end the process.
    ASSERT_TRUE(dienst.Start()) << dienst.LastErrorText;
    ASSERT_TRUE(test::WaitFor([&] { return test::ReportedPid(report_) > 0; }));
    const pid_t pid = test::ReportedPid(report_);
    // The log is captured from here on, so the wait line below can be found in it.
    AppInfo.LogBuffer.emplace();
    ASSERT_TRUE(dienst.Stop()) << dienst.LastErrorText;
    // Killed once the (scaled) wait hint had passed, and reported stopped.
    EXPECT_EQ(dienst.State(), 1u);
    EXPECT_FALSE(test::ProcessLives(pid));
    // Not before: the wait named in the log lasted (nearly) the whole scaled hint. Load can
    // only lengthen it.
    const std::string wait = "Warten auf Dienst TavoStur angehalten (höchstens 200 ms): ";
    const size_t at = AppInfo.LogBuffer->find(wait);
    ASSERT_NE(at, std::string::npos) << *AppInfo.LogBuffer;
    const size_t after = AppInfo.LogBuffer->find(" nach ", at);
    ASSERT_NE(after, std::string::npos);
    // Adding 6 skips " nach "; stoi reads the leading digits, so "203 ms" gives 203. With a hint
    // of at most 200 ms, at least 150 is required.
    EXPECT_GE(std::stoi(AppInfo.LogBuffer->substr(after + 6)), 150) << *AppInfo.LogBuffer;
    AppInfo.LogBuffer.reset();
    EXPECT_TRUE(dienst.Remove());
}

TEST_F(DienstTest, RefusesACommandLineThatDoesNotFitItsBuffer) {
    // A program path with a blank is quoted, so the line is 2 quotes + path + 1 blank + parameter.
    // With a path of 40 characters the parameter is 217 long and the total is 260, which is
    // refused and gives an empty result.
    const std::string longParameter(260 - program_.size() - 3, 'x');  // quotes and blank
    EXPECT_EQ(TDienst::CommandLine(program_, longParameter).size(), 0u);
    // One character shorter gives 259, the longest line accepted.
    EXPECT_EQ(TDienst::CommandLine(program_, longParameter.substr(1)).size(), 259u);
    // A path without a blank is not quoted, and an empty parameter adds no blank.
    EXPECT_EQ(TDienst::CommandLine("/opt/s/bin/mysqld", "MySQL5"), "/opt/s/bin/mysqld MySQL5");
    EXPECT_EQ(TDienst::CommandLine("/opt/s/bin/mysqld", ""), "/opt/s/bin/mysqld");

    TDienst dienst("TavoLong");
    // Install refuses the line that is too long with code 87 and writes no record.
    EXPECT_FALSE(dienst.Install(program_, longParameter, true, false));
    EXPECT_EQ(dienst.LastErrorCode, 87);
    EXPECT_EQ(ImagePath("TavoLong"), "<no record>");
}

TEST_F(DienstTest, AnswersWithoutAServiceHandle) {
    TDienst dienst("TavoNone");
    // Without Open or Install there is no handle: State gives 555, both state checks are false,
    // and Start and SetDescription fail.
    EXPECT_EQ(dienst.State(), 555u);
    EXPECT_FALSE(dienst.IsRunning());
    EXPECT_FALSE(dienst.IsStopped());
    EXPECT_FALSE(dienst.Start());
    EXPECT_FALSE(dienst.SetDescription("Beschreibung"));
}

TEST_F(DienstTest, ReportsAMissingProgramAndKeepsTheDescription) {
    TDienst dienst("TavoGone");
    // Install does not require the program to exist; only Start fails, with code 3 and its text,
    // and the state is then 1.
    ASSERT_TRUE(dienst.Install(tree_ + "bin/fehlt", "", false, false));
    ASSERT_TRUE(dienst.SetDescription("MySQL Datenbank für Zelvo Verbindomat - Setup"));
    platform::Registry reg(platform::RegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKeyReadOnly(platform::ServiceRecordKey("TavoGone")));
    EXPECT_EQ(reg.ReadString("Description").value_or(""),
              "MySQL Datenbank für Zelvo Verbindomat - Setup");
    EXPECT_FALSE(dienst.Start());
    EXPECT_EQ(dienst.LastErrorCode, 3);
    EXPECT_EQ(dienst.LastErrorText, "The service binary file could not be found.");
    EXPECT_EQ(dienst.State(), 1u);
    EXPECT_TRUE(dienst.Remove());
}

TEST(DienstErrorText, GivesTheTextOfEveryCode) {
    // With "." as the thousands separator, an unknown code is formatted with it: 1166 becomes
    // "1.166", while 42 has no separator.
    Separators.thousands = ".";
    const struct {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {0, "Ok"},
        {5, "The handle does not have the required access right."},
        {1069,
         "The service did not start due to a logon failure. This error occurs if the "
         "service is configured to run under an account that does not have the \"Log on "
         "as a service\" right."},
        {1072, "The service has been marked for deletion."},
        {1115, "The system is shutting down."},
        {1166, "unbekannt Nr. 1.166"},
        {42, "unbekannt Nr. 42"},
    };
    for (const auto& c : cases) EXPECT_EQ(TDienst::ErrorText(c.code), c.text) << c.code;
}

TEST(DienstName, AnEmptyNameIsNotedButTheObjectIsMade) {
    test::TempRoot root;
    test::ScriptedPrompts prompts;
    // The empty name raises this prompt, and the scripted answer is 0; the object is still made,
    // and Open fails with 123.
    prompts.Expect("servicename is missing!", 0);
    TDienst dienst("");
    EXPECT_EQ(dienst.ServiceName, "");
    EXPECT_FALSE(dienst.Open());
    EXPECT_EQ(dienst.LastErrorCode, 123);
}

}  // namespace
}  // namespace tavo
