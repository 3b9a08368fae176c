// The report at the head of the built setup's log, and its end line.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "payload/payload_container.h"
#include "tests/support/child_process.h"
#include "tests/support/log_files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The log's lines without line ends and without the block indentation.
std::vector<std::string> LinesOf(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        // A log with CRLF line ends would otherwise leave a '\r' on every value that ValueOf
        // returns.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blocks are indented with spaces or tabs, and the expected lines have no indentation. A
        // line of blanks only becomes "", so the report's empty lines compare equal to "".
        const size_t first = line.find_first_not_of(" \t");
        lines.push_back(first == std::string::npos ? "" : line.substr(first));
    }
    return lines;
}

// Pads a label to 16 characters as the report lays them out, counting UTF-8 characters rather than
// bytes.
std::string Padded(const std::string& label) {
    std::string padded = label;
    size_t chars = 0;
    // UTF-8 continuation bytes (10xxxxxx) are not counted. For "Größe" that is 6 bytes but 5
    // characters, so 11 spaces are appended and the result is 16 characters wide.
    for (const unsigned char c : label) chars += (c & 0xC0) != 0x80;
    return padded.append(16 - chars, ' ');
}

class StartupReport : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = root_.At("opt/setup/");
        fs::create_directories(folder_);
        program_ = folder_ + "tavosetup";
        fs::copy_file(TAVOSETUP_BINARY, program_);
        fs::create_directories(root_.At("tmp"));
        // Each start gets TAVO_ANSWERS pointing at this file, which is empty here.
        test::WriteFile(root_.At("answers"), "");
    }
    void TearDown() override {
        // Only a setup that has not yet ended is killed; WaitForExit with 0ms gives a negative
        // value while the child runs. A pid_ of -1 means nothing was started.
        if (pid_ > 0 && test::WaitForExit(pid_, 0ms) < 0) {
            ::kill(pid_, SIGKILL);
            test::WaitForExit(pid_, 5s);
        }
    }

    // Starts the setup in a time zone and waits until its report is complete.
    std::vector<std::string> StartAndReadReport(const char* zone,
                                                const std::vector<std::string>& args) {
        {
            // The scoped variables are set only around StartProgram. The child inherits TZ and
            // TAVO_ANSWERS, and the test process gets its own environment back when the block
            // ends.
            const test::ScopedEnv tz("TZ", zone);
            const test::ScopedEnv answers("TAVO_ANSWERS", root_.At("answers"));
            pid_ = test::StartProgram(program_, args);
        }
        // The report ends with a line of 40 dashes. If it is missing after 20 s, the partial log
        // is still returned and the line-by-line checks show what is absent.
        const std::string separator(40, '-');
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (test::LogOf(folder_).find(separator) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return LinesOf(test::LogOf(folder_));
    }

    // Ends the setup as the system would, once its window is up, and gives back its log.
    std::vector<std::string> EndAndReadLog() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // "< checkinstalliert" in the log means the detection has finished. SIGTERM is sent only
        // after it, and the program must then end with status 0.
        while (test::LogOf(folder_).find("< checkinstalliert") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ::kill(pid_, SIGTERM);
        EXPECT_EQ(test::WaitForExit(pid_, 10s), 0);
        return LinesOf(test::LogOf(folder_));
    }

    test::TempRoot root_;
    std::string folder_;
    std::string program_;
    pid_t pid_ = -1;
};

// The value of the report line with this label; nullopt when there is none.
std::optional<std::string> ValueOf(const std::vector<std::string>& lines,
                                   const std::string& label) {
    // The padded label must start the line. For "Programm" that is 8 letters and 8 spaces, so a
    // line beginning "Programme" does not match: its ninth character is 'e', not a space. The
    // first matching line wins.
    for (const std::string& line : lines)
        if (line.rfind(Padded(label), 0) == 0) return line.substr(Padded(label).size());
    return std::nullopt;
}

TEST_F(StartupReport, EveryLogBeginsWithTheReportAndEndsWithTheEndTime) {
    // In POSIX TZ the sign is inverted: "TST-3" means three hours ahead of UTC, which gives
    // "+03:00" below.
    const auto lines = StartAndReadReport("TST-3", {});
    // Every line of the block in its order: labels (padded to 16), plain lines, empty lines.
    const std::vector<std::string> expected = {"> Utili",
                                               "@Startzeit",
                                               "@Programm",
                                               "@Größe",
                                               "@Version",
                                               "@Signatur",
                                               "@Parameter",
                                               "@restart",
                                               "@Prog.Title",
                                               "",
                                               "Pfade",
                                               "@Temp",
                                               "@save",
                                               "@Eigene",
                                               "@Programme",
                                               "@copy",
                                               "",
                                               "@Benutzer",
                                               "@Computername",
                                               "@CPU",
                                               "@Cores",
                                               "@Speed",
                                               "@RAM frei",
                                               "@Screen",
                                               "@OS",
                                               "@SessionID",
                                               "@SpracheUser/OS",
                                               "Disk ",
                                               "@Dateformat",
                                               "@Timezone",
                                               "< Utili",
                                               std::string(40, '-')};
    // This guards the indexed loop, so a cut-off report fails here instead of reading past the
    // end.
    ASSERT_GE(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& want = expected[i];
        // An empty entry must be an empty line. "@x" must start with x padded to 16 characters.
        // Any other entry must only be a prefix of the line, which allows "Pfade" or "Disk " to
        // carry more text.
        if (want.empty()) {
            EXPECT_EQ(lines[i], "") << "line " << i;
        } else if (want[0] == '@') {
            EXPECT_EQ(lines[i].rfind(Padded(want.substr(1)), 0), 0u) << lines[i];
        } else {
            EXPECT_EQ(lines[i].rfind(want, 0), 0u) << lines[i];
        }
    }
    EXPECT_EQ(ValueOf(lines, "Programm"), program_);
    EXPECT_EQ(ValueOf(lines, "Parameter"), "leer");
    EXPECT_EQ(ValueOf(lines, "restart"), "Nein");
    EXPECT_EQ(ValueOf(lines, "Prog.Title"), "Zelvo Verbindomat - Setup");
    // The setup of a build without a configured key is signed with the test key.
    const auto container = PayloadContainer::Open(program_);
    // Signature() is dereferenced below, so both the container and its signature must exist.
    ASSERT_TRUE(container && container->Signature());
    EXPECT_EQ(ValueOf(lines, "Signatur"),
              FingerprintText(container->Signature()->fingerprint) + " gültig (Testschlüssel)");
    EXPECT_EQ(ValueOf(lines, "save"), folder_);
    EXPECT_EQ(ValueOf(lines, "copy"), "");
    const auto size = ValueOf(lines, "Größe");
    ASSERT_TRUE(size);
    // Only digits are kept, so separators or a unit in the size value do not matter. The number
    // must equal the copied program's size in bytes.
    std::string digits;
    for (const char c : *size)
        if (c >= '0' && c <= '9') digits += c;
    EXPECT_EQ(digits, std::to_string(fs::file_size(program_))) << *size;
    // The offscreen display: one screen, described as the program sees it.
    EXPECT_TRUE(std::regex_match(*ValueOf(lines, "Screen"),
                                 std::regex("[0-9.]+ x [0-9.]+ [0-9]+bit(  [0-9]+ Hz)?"
                                            "  1\\. [0-9]+x[0-9]+")))
        << *ValueOf(lines, "Screen");
    // The C locale's date format is the display format: written once.
    EXPECT_EQ(ValueOf(lines, "Dateformat"), "dd.mm.yyyy");
    EXPECT_EQ(ValueOf(lines, "Timezone"), "TST  UTC +03:00");

    const auto all = EndAndReadLog();
    ASSERT_FALSE(all.empty());
    // Trailing empty lines are skipped. The last line with text must be the end line written on a
    // normal exit.
    size_t last = all.size();
    while (last > 0 && all[last - 1].empty()) --last;
    ASSERT_GT(last, 0u);
    EXPECT_EQ(all[last - 1].rfind("Programmende: ", 0), 0u) << all[last - 1];
}

TEST_F(StartupReport, ARestartNamesItsSourceInTheParameterAndCopyLines) {
    // The restart source is a real file under the private root.
    const std::string source = root_.At("tmp/erster-lauf");
    test::WriteFile(source, "x");
    const auto lines = StartAndReadReport("TWT5", {"/restart:" + source});
    // With /restart the Parameter line starts with "=" and the source, followed by the full
    // switch. "Ja" and the copy line then name the same path.
    EXPECT_EQ(ValueOf(lines, "Parameter"), "=" + source + " /restart:" + source);
    EXPECT_EQ(ValueOf(lines, "restart"), "Ja");
    EXPECT_EQ(ValueOf(lines, "copy"), source);
    // "TWT5" is five hours behind UTC, the inverse of the sign convention used in the first test.
    EXPECT_EQ(ValueOf(lines, "Timezone"), "TWT  UTC -05:00");
    EndAndReadLog();
}

}  // namespace
}  // namespace tavo
