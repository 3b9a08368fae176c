// tavopack as the build runs it: a separate program with files in and out.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/payload/lzh_samples.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Wraps a word in single quotes for the shell and turns each embedded single quote into '\''
// (close, escaped quote, reopen), so it's becomes 'it'\''s' and spaces, backslashes or quotes in
// paths reach the program unchanged.
std::string Quoted(const std::string& word) {
    std::string q = "'";
    for (const char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Each test gets its own temporary root, and Run captures the program's two streams in the files
// "stdout" and "stderr" inside it, so every Run overwrites the capture of the one before.
class TavopackTest : public testing::Test {
  protected:
    // Builds one shell line from the TAVOPACK_PATH macro and the quoted arguments, runs it with
    // std::system, decodes the wait status and reads both captured streams back.
    RunResult Run(const std::vector<std::string>& args) {
        std::string command = Quoted(TAVOPACK_PATH);
        for (const auto& a : args) command += " " + Quoted(a);
        command += " >" + Quoted(At("stdout")) + " 2>" + Quoted(At("stderr"));
        const int status = std::system(command.c_str());
        RunResult r;
        // A process ended by a signal reports -1, which no real exit code in 0..255 can match.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = test::ReadFile(At("stdout"));
        r.err = test::ReadFile(At("stderr"));
        return r;
    }
    std::string At(const std::string& name) const { return root_.At(name); }

    test::TempRoot root_;
};

TEST_F(TavopackTest, PacksAbcIntoExactlyTheBlockOfTheFormat) {
    test::WriteFile(At("abc"), "abc");
    // With the time fixed at 0 the output is fully determined, so any change to the header layout
    // or to the packed bytes fails the byte-for-byte comparison below.
    const RunResult r = Run({"block", "pack", At("abc"), At("abc.blk"), "--time", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A successful pack prints nothing on either stream.
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(test::ReadFile(At("abc.blk")),
              std::string("zarvek\x01\x00\x25\0\0\0\x03\0\0\0", 16) + std::string(12, '\0') +
                  std::string("\xD0\x98\x65\xCA\x00\xF6\xFB\xBD\xE0", 9));
}

TEST_F(TavopackTest, PacksInspectsAndUnpacksAFile) {
    // 300000 mixed bytes give a block of real size, and the name with a backslash and non-ASCII
    // letters must come back from info exactly as given.
    const std::string content = test::SampleMixed(300'000);
    test::WriteFile(At("server.bin"), content);
    ASSERT_EQ(Run({"block", "pack", At("server.bin"), At("server.blk"), "--name", "bin\\Größe.dll",
                   "--time", "46000.5"})
                  .exitCode,
              0);
    const RunResult info = Run({"block", "info", At("server.blk")});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    // The reported block length is checked against the real file size on disk, not against a fixed
    // number.
    const std::string size = std::to_string(std::filesystem::file_size(At("server.blk")));
    for (const std::string& line : std::vector<std::string>{
             "version: 1\n", "block length: " + size + "\n", "unpacked length: 300000\n",
             "time stamp: 46000.5 (2025-12-09 12:00:00)\n", "name: bin\\Größe.dll\n",
             "verified: yes\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << "in\n" << info.out;
    // The checksum value changes with the content, so only its hex prefix is fixed.
    EXPECT_NE(info.out.find("checksum: 0x"), std::string::npos);

    // The round trip must restore the original bytes exactly.
    const RunResult unpack = Run({"block", "unpack", At("server.blk"), At("server.out")});
    EXPECT_EQ(unpack.exitCode, 0) << unpack.err;
    EXPECT_EQ(test::ReadFile(At("server.out")), content);
}

TEST_F(TavopackTest, FailsWithOneLineAndLeavesNoOutput) {
    test::WriteFile(At("text"), test::SampleText(20'000));
    // Packed without --name or --time, so the defaults of both are also accepted.
    ASSERT_EQ(Run({"block", "pack", At("text"), At("good.blk")}).exitCode, 0);
    std::string damaged = test::ReadFile(At("good.blk"));
    // Flipping bits in the middle byte leaves the file readable but no longer verifiable, as the
    // info call at the end of this test shows.
    damaged[damaged.size() / 2] ^= 0x21;
    test::WriteFile(At("damaged.blk"), damaged);
    // An existing target with known content proves that a failing unpack leaves it untouched
    // instead of truncating it.
    test::WriteFile(At("kept"), "older output");

    // A null output means there is nothing to check afterwards: the target folder does not exist,
    // or the command writes no file.
    const struct {
        std::vector<std::string> args;
        const char* start;
        const char* output;  // a file that must not exist (or keep its content)
    } cases[] = {
        {{"block", "pack", At("missing"), At("out1")}, "tavopack: block pack: ", "out1"},
        {{"block", "pack", At("text"), At("out2"), "--name", "Łódź"},
         "tavopack: block pack: ",
         "out2"},
        {{"block", "pack", At("text"), At("out3"), "--time", "morgen"},
         "tavopack: block pack: ",
         "out3"},
        {{"block", "pack", At("text"), At("no/dir/out")}, "tavopack: block pack: ", nullptr},
        {{"block", "unpack", At("damaged.blk"), At("kept")}, "tavopack: block unpack: ", "kept"},
        {{"block", "unpack", At("text"), At("out4")},
         "tavopack: block unpack: error unpack.head",
         "out4"},
        {{"block", "info", At("text")}, "tavopack: block info: ", nullptr},
    };
    for (const auto& c : cases) {
        const RunResult r = Run(c.args);
        // Names the subcommand and the last argument so a failure points at its case.
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        EXPECT_EQ(r.exitCode, 1);
        // rfind with start 0 only matches at position 0, so this is a prefix test.
        EXPECT_EQ(r.err.rfind(c.start, 0), 0u) << r.err;
        // Exactly one newline means a single-line message.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The "kept" case compares content; every other named output must not exist at all.
        if (c.output && std::string(c.output) == "kept") {
            EXPECT_EQ(test::ReadFile(At("kept")), "older output");
        } else if (c.output) {
            EXPECT_FALSE(std::filesystem::exists(At(c.output)));
        }
    }
    // On a damaged block info still prints its fields, says "verified: no" and exits with 1.
    const RunResult info = Run({"block", "info", At("damaged.blk")});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_NE(info.out.find("verified: no\n"), std::string::npos) << info.out;
}

// Every wrong call of every command prints the one whole usage and exits with 2.
TEST_F(TavopackTest, ExplainsItsUseWhenCalledWrongly) {
    // Missing operands, extra operands, an option without its value, an unknown option, unknown
    // subcommands and no arguments at all.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"block"},
        {"block", "pack", "only-in"},
        {"block", "pack", "a", "b", "--name"},
        {"block", "pack", "a", "b", "--level", "9"},
        {"block", "unpack", "a"},
        {"block", "info"},
        {"block", "info", "a", "b"},
        {"archive"},
        {"archive", "pack", "a", "b"},
        {"archive", "create", "a"},
        {"archive", "create", "a", "b", "c"},
        {"archive", "list"},
        {"archive", "extract", "a"},
        {"setup", "build"},
        {"setup", "sign", "a", "b"},
        {"setup", "sign", "a", "--key"},
        {"setup", "keygen", "a"},
    };
    // The call without arguments gives the reference text; it must start with the block pack form
    // and also hold the lines of the other commands, indented to line up under "usage: ".
    const RunResult first = Run(wrong.front());
    EXPECT_EQ(first.err.rfind("usage: tavopack block pack", 0), 0u) << first.err;
    for (const char* line : {"\n       tavopack archive extract IN DIR\n",
                             "\n       tavopack setup build PROGRAM PAYLOAD-DIR OUT\n"})
        EXPECT_NE(first.err.find(line), std::string::npos) << line << first.err;
    // Each wrong call must print that same text byte for byte and exit with 2, which keeps usage
    // errors apart from the exit code 1 of runs that fail.
    for (const auto& args : wrong) {
        const RunResult r = Run(args);
        // The label is the first word and the argument count, because the words alone repeat
        // across cases; the call without arguments gets an empty label.
        const std::string call =
            args.empty() ? "" : args.front() + " ... (" + std::to_string(args.size()) + ")";
        EXPECT_EQ(r.exitCode, 2) << call;
        EXPECT_EQ(r.err, first.err) << call;
    }
}

}  // namespace
}  // namespace tavo
