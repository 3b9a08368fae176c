/*
 * Tests building an executable that carries named payload files after a program's own bytes, and
 * reading it back. BuildPayloadExecutable writes the program, then the payloads, a directory and a
 * trailer, or reports an error and writes nothing. PayloadContainer::Open checks the trailer
 * before giving the program's size, the entries and a stream for each payload. DamagedParts
 * compares the stored digests to name the damaged parts. ProgramPartSize gives the length of the
 * program before the payloads.
 */
#include "payload/payload_container.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/version_record.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

// Sizes the buffer from Size and rewinds before reading, so the result is the whole stream
// whatever its position was.
std::string ReadAll(TStream& stream) {
    std::string bytes(static_cast<size_t>(stream.Size()), '\0');
    stream.Seek(0);
    stream.ReadExact(bytes.data(), bytes.size());
    return bytes;
}

// Builds the raw bytes of a platform::FixedFileInfo record whose version fields hold ms. Embedded
// in a payload, it plants a version record inside the setup file.
std::string VersionRecordBytes(std::uint32_t ms) {
    const platform::FixedFileInfo info{platform::kVersionSignature,
                                       platform::kVersionStructVersion,
                                       ms,
                                       0,
                                       ms,
                                       0,
                                       0x3F,
                                       0,
                                       4,
                                       1,
                                       0,
                                       0,
                                       0};
    std::string bytes(sizeof info, '\0');
    std::memcpy(bytes.data(), &info, sizeof info);
    return bytes;
}

class Container : public testing::Test {
  protected:
    // Writes the content into the temporary root and returns the full path, ready to pass as a
    // program or payload file.
    std::string Write(const std::string& name, const std::string& content) {
        test::WriteFile(root_.At(name), content);
        return root_.At(name);
    }
    test::TempRoot root_;
};

TEST_F(Container, EachPayloadIsReachedOnItsOwn) {
    const std::string program = Write("program", "#!program" + std::string(1000, 'p'));
    const std::string big(3'000'000, 'B');
    std::string error;
    ASSERT_TRUE(BuildPayloadExecutable(program,
                                       {{"data", Write("prog.block", "main program")},
                                        {"mysql", Write("server.arc", big)},
                                        {"libmySQL", Write("lib.block", "")}},
                                       root_.At("setup"), error))
        << error;
    const auto container = PayloadContainer::Open(root_.At("setup"));
    ASSERT_TRUE(container);
    // 1009 is the 9 bytes of "#!program" plus the 1,000 'p' bytes, so the program part ends
    // exactly where the payloads begin.
    EXPECT_EQ(container->ProgramSize(), 1009u);
    EXPECT_EQ(container->Entries().size(), 3u);
    auto data = container->OpenPayload("data");
    ASSERT_TRUE(data);
    EXPECT_EQ(ReadAll(*data), "main program");
    auto server = container->OpenPayload("mysql");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Size(), 3'000'000);
    EXPECT_EQ(ReadAll(*server), big);
    // An empty payload still has an entry, and its stream has size 0. An unknown name gives
    // nullptr.
    EXPECT_EQ(container->OpenPayload("libmySQL")->Size(), 0);
    EXPECT_EQ(container->OpenPayload("none"), nullptr);
    EXPECT_EQ(test::ReadFile(root_.At("setup")).substr(0, 1009), test::ReadFile(program));
}

TEST_F(Container, ADamagedOrMissingTrailerMeansNoPayloads) {
    const std::string program = Write("program", "plain program");
    EXPECT_FALSE(PayloadContainer::Open(program));
    // Without a trailer, the whole file counts as the program, 13 bytes here.
    EXPECT_EQ(ProgramPartSize(program), 13u);
    std::string error;
    ASSERT_TRUE(
        BuildPayloadExecutable(program, {{"data", Write("d", "xyz")}}, root_.At("setup"), error));
    std::string bytes = test::ReadFile(root_.At("setup"));
    bytes[13 + 14] ^= 0x20;  // the first letter of the payload's name: the checksum tells
    test::WriteFile(root_.At("bad"), bytes);
    EXPECT_FALSE(PayloadContainer::Open(root_.At("bad")));
    // Dropping the last byte breaks the trailer, so the container does not open.
    test::WriteFile(root_.At("cut"), bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(PayloadContainer::Open(root_.At("cut")));
    // A payload file that does not exist makes the build fail. No output file is left, and the
    // error names the missing path.
    EXPECT_FALSE(
        BuildPayloadExecutable(program, {{"data", root_.At("missing")}}, root_.At("out"), error));
    EXPECT_FALSE(std::filesystem::exists(root_.At("out")));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST_F(Container, TheDigestsTellWhichPartIsDamaged) {
    const std::string program = Write("program", std::string(5000, 'p'));
    std::string error;
    ASSERT_TRUE(BuildPayloadExecutable(
        program, {{"data", Write("d", std::string(300, 'd'))}, {"mysql", Write("m", "mmmm")}},
        root_.At("setup"), error));
    const std::string good = test::ReadFile(root_.At("setup"));
    EXPECT_EQ(DamagedParts(root_.At("setup")), std::vector<std::string>{});
    const auto container = PayloadContainer::Open(root_.At("setup"));
    ASSERT_TRUE(container);
    // Payload offsets are relative to the end of the program, so adding ProgramSize gives the
    // position in the file.
    const std::uint64_t data = container->ProgramSize() + container->Find("data")->offset;
    const std::uint64_t mysql = container->ProgramSize() + container->Find("mysql")->offset;
    const struct {
        std::uint64_t at;
        std::vector<std::string> damaged;
    } cases[] = {
        {0, {"Programm"}},
        {4999, {"Programm"}},
        {data + 150, {"data"}},
        {mysql + 3, {"mysql"}},
        {data - 1, {"Verzeichnis"}},         // the program digest, last in the directory
        {good.size() - 5, {"Verzeichnis"}},  // the trailer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        std::string bytes = good;
        // Flipping one bit in each case must be charged to exactly the part that holds that byte.
        bytes[c.at] ^= 0x01;
        test::WriteFile(root_.At("bad"), bytes);
        EXPECT_EQ(DamagedParts(root_.At("bad")), c.damaged);
    }
    // A file without a trailer has no directory to check, so DamagedParts reports it as
    // "Verzeichnis".
    EXPECT_EQ(DamagedParts(program), std::vector<std::string>{"Verzeichnis"});
}

TEST_F(Container, TheCarriedProgramsVersionIsNeverTakenForTheSetups) {
    const std::string program = Write("program", std::string(4096, 'p'));
    const std::string carried = Write("Tavo", "x" + VersionRecordBytes((2026u << 16) | 12u));
    std::string error;
    ASSERT_TRUE(BuildPayloadExecutable(program, {{"data", carried}}, root_.At("setup"), error));
    const std::string setup = root_.At("setup");
    EXPECT_TRUE(platform::ReadFileVersion(setup));  // the record is in the file ...
    // With the search limited to ProgramPartSize, the record inside the carried payload is not
    // found, so the setup does not take that version as its own.
    EXPECT_FALSE(platform::ReadFileVersion(setup, ProgramPartSize(setup)));  // ... not ours
}

}  // namespace
}  // namespace tavo
