/*
 * Tests TBinaryData, a byte block that can be kept packed or plain, through its content, its
 * flags, its text views and its stored form. Most tests fill a block with Fill, switch it with
 * SetCompressed and check the stored bytes, the unpacked stream and the sizes. While SetLoading is
 * on, the compressed flag is only recorded. The remaining tests cover the length-prefixed form
 * written and read by WriteTheData and ReadTheData, and SaveToFile, which must leave no
 * half-written file behind when the block or the disk fails.
 */
#include "payload/binary_data.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "payload/block_stream.h"
#include "tests/payload/block_test_support.h"
#include "tests/payload/lzh_samples.h"

namespace tavo {
namespace {

using test::Bytes;

// Copies each character of s as one byte, so UTF-8 text keeps its byte count.
std::vector<std::uint8_t> BytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// Turns the bytes back into a string one for one, so stored blocks can be compared as text.
std::string TextOf(const std::vector<std::uint8_t>& b) {
    return {b.begin(), b.end()};
}

// The fixture derives from test::BlockTest, which provides root_, the scratch folder the file
// tests write into.
class BinaryDataTest : public test::BlockTest {
  protected:
    // A block holding content, packed when compressed.
    void Fill(TBinaryData& data, const std::string& content, bool compressed) {
        // The content goes in first and the flag is set after it, so a true flag packs exactly
        // these bytes.
        data.SetTheData(BytesOf(content));
        ASSERT_TRUE(data.SetCompressed(compressed));
    }
};

TEST_F(BinaryDataTest, PacksAndUnpacksThroughTheCompressedFlag) {
    const std::string content = test::SampleText(50'000);
    TBinaryData data;
    Fill(data, content, false);
    EXPECT_EQ(data.DataSize(), 50'000);
    EXPECT_EQ(data.DataSizeUnKomprimiert(), 50'000);
    EXPECT_EQ(data.ratio(), "100%");

    // Switching to true packs the plain bytes in place, and the packed form begins with the
    // "zarvek" bytes.
    ASSERT_TRUE(data.SetCompressed(true));
    EXPECT_TRUE(data.Compressed());
    EXPECT_EQ(TextOf(data.TheData()).substr(0, 6), "zarvek");
    const std::int64_t packed = data.DataSize();
    EXPECT_LT(packed, 25'000);
    EXPECT_EQ(data.ratio(), "100%");  // until the unpacked size has been read
    EXPECT_EQ(data.DataSizeUnKomprimiert(), 50'000);
    // The expected ratio is the packed size as a rounded percentage of the 50,000 plain bytes; for
    // example, 12,345 packed bytes give 24.69 and so "25%".
    const auto percent = static_cast<int>(std::nearbyint(packed * 100.0 / 50'000));
    EXPECT_EQ(data.ratio(), std::to_string(percent) + "%");
    EXPECT_EQ(Bytes(data.GetStream()), content);
    // Reading the stream does not move it for the next caller, because each GetStream hands back
    // the content at position 0.
    EXPECT_EQ(data.GetStream().Position(), 0);

    EXPECT_TRUE(data.SetCompressed(true));  // the same value: nothing happens
    EXPECT_EQ(data.DataSize(), packed);
    // Switching back to false unpacks, so TheData holds the original text again.
    ASSERT_TRUE(data.SetCompressed(false));
    EXPECT_EQ(TextOf(data.TheData()), content);
    EXPECT_EQ(data.DataSizeUnKomprimiert(), 50'000);  // the old count is not kept
}

TEST_F(BinaryDataTest, LeavesADamagedBlockAsItWas) {
    TBinaryData data;
    Fill(data, test::SampleText(5000), true);
    std::vector<std::uint8_t> damaged = data.TheData();
    damaged[28] ^= 0xFF;  // checksum
    data.SetTheData(damaged);
    // Unpacking fails on the damaged checksum, and the flag and the stored bytes stay exactly as
    // they were.
    EXPECT_FALSE(data.SetCompressed(false));
    EXPECT_TRUE(data.Compressed());
    EXPECT_EQ(data.TheData(), damaged);
    EXPECT_EQ(data.GetStream().Size(), 0);  // no content to show from a damaged block
}

// While loading, SetCompressed only records the flag, so bytes that are not a packed block are
// stored and kept unchanged.
TEST_F(BinaryDataTest, OnlyRecordsTheFlagWhileLoading) {
    TBinaryData data;
    data.SetLoading(true);
    ASSERT_TRUE(data.SetCompressed(true));
    data.SetTheData(BytesOf("plain, not a block"));
    data.SetLoading(false);
    EXPECT_TRUE(data.Compressed());
    EXPECT_EQ(TextOf(data.TheData()), "plain, not a block");
}

TEST_F(BinaryDataTest, TellsTheUnpackedSizeFromTheHeader) {
    const struct {
        std::string stored;
        std::int64_t size;
        const char* ratio;
    } cases[] = {
        {std::string("zarvek\1\0\0\0\0\0\x50\0\0\0", 16), 80, "20%"},
        {std::string("\xFE\x05\0\0\0\x01\0\0\0", 9), 0x1'0000'0005, "0%"},
        {std::string("\xFE\x02\0\0\0\0\0\0", 8), -1, "100%"},  // too short
        {"MZ not a block", -1, "100%"},
        {"z-short", -1, "100%"},
    };
    for (const auto& c : cases) {
        TBinaryData data;
        data.SetLoading(true);  // the stored bytes as a form description brings them
        data.SetCompressed(true);
        data.SetTheData(BytesOf(c.stored));
        data.SetLoading(false);
        // The unpacked size comes from the header of the stored bytes alone. A header that is
        // short or foreign gives -1, and the ratio then stays "100%".
        EXPECT_EQ(data.DataSizeUnKomprimiert(), c.size) << c.stored;
        EXPECT_EQ(data.ratio(), c.ratio) << c.stored;
    }
}

TEST_F(BinaryDataTest, ShowsTheContentAsLines) {
    TBinaryData data;
    // CRLF, LF and a lone CR each end a line, so "\r\r" gives an empty line. The last line needs
    // no break.
    data.SetTheData(BytesOf("erste\r\nzweite\ndritte\r\rfünfte"));
    const std::vector<std::string> lines = {"erste", "zweite", "dritte", "", "fünfte"};
    EXPECT_EQ(data.Lines(), lines);
    // GetAllText joins the lines with CRLF and also ends the last one with CRLF.
    EXPECT_EQ(data.GetAllText(), "erste\r\nzweite\r\ndritte\r\n\r\nfünfte\r\n");
    EXPECT_EQ(data.Text(), data.GetAllText());

    // SetLines stores the lines joined with CRLF and marks the block as text with the extension
    // "txt".
    ASSERT_TRUE(data.SetLines({"Lizenz", "Text"}));
    EXPECT_EQ(data.Extension(), "txt");
    EXPECT_EQ(TextOf(data.TheData()), "Lizenz\r\nText\r\n");
}

TEST_F(BinaryDataTest, KeepsACompressedBlockCompressedWhenLinesAreAssigned) {
    TBinaryData data;
    Fill(data, "old", true);
    ASSERT_TRUE(data.SetLines({"neu", "Zeilen"}));
    EXPECT_TRUE(data.Compressed());
    EXPECT_EQ(TextOf(data.TheData()).substr(0, 6), "zarvek");
    // 13 is the length of "neu\r\nZeilen\r\n": 3 + 2 + 6 + 2.
    EXPECT_EQ(data.DataSizeUnKomprimiert(), 13);
    EXPECT_EQ(data.GetAllText(), "neu\r\nZeilen\r\n");
}

TEST_F(BinaryDataTest, CutsTextAndLeavesItEmptyForLargeBlocks) {
    // 3,000 characters of two bytes each: cut after 2,000 characters, not bytes.
    std::string umlauts;
    // Each "ä" is two bytes in UTF-8, so the content is 6,000 bytes, and 2,000 characters are
    // 4,000 bytes.
    for (int i = 0; i < 3000; ++i) umlauts += "ä";
    TBinaryData data;
    Fill(data, umlauts, false);
    EXPECT_EQ(data.Text(), std::string(umlauts, 0, 4000));

    const struct {
        std::size_t storedSize;
        bool empty;
    } cases[] = {{9999, false}, {10'000, true}, {20'000, true}};
    for (const auto& c : cases) {
        TBinaryData block;
        // "short text\r\n" is 12 bytes, so the padding brings the stored size to exactly
        // c.storedSize. At 10,000 bytes and above, Text gives nothing.
        Fill(block, "short text\r\n" + std::string(c.storedSize - 12, ' '), false);
        EXPECT_EQ(block.Text().empty(), c.empty) << c.storedSize;
    }
    // The stored size counts, packed or not: 10,000 packed bytes of short lines.
    TBinaryData packed;
    // Noise hardly packs, so its packed form still reaches 10,000 bytes. Text then stays empty
    // even though GetAllText unpacks the whole content.
    const std::string noise = test::SampleNoise(10'000);
    Fill(packed, noise, true);
    ASSERT_GE(packed.DataSize(), 10'000);
    EXPECT_EQ(packed.Text(), "");
    EXPECT_FALSE(packed.GetAllText().empty());
}

TEST_F(BinaryDataTest, KeepsTheStoredFormOfTheData) {
    TBinaryData data;
    Fill(data, "abc", true);
    TMemoryStream description;
    ASSERT_TRUE(data.WriteTheData(description));
    // The stored form is a 4-byte little-endian length followed by the 37 packed bytes of "abc".
    EXPECT_EQ(description.Size(), 4 + 37);
    EXPECT_EQ(test::GetLe(Bytes(description), 0, 4), 37u);

    TBinaryData loaded;
    ASSERT_TRUE(description.Seek(0));
    ASSERT_TRUE(loaded.ReadTheData(description));
    EXPECT_EQ(loaded.TheData(), data.TheData());

    const struct {
        std::string stored;
        bool ok;
        std::size_t size;
    } cases[] = {
        {std::string("\0\0\0\0", 4), true, 0},
        {"\xFF\xFF\xFF\xFF"
         "abc",
         true, 0},  // a negative length: nothing follows
        {std::string("\x05\0\0\0"
                     "ab",
                     6),
         false, 0},
        {std::string("\x02\0", 2), false, 0},
    };
    // Each case is a stored form read into a new block. A zero or negative length reads as empty,
    // and a length that runs past the input or a cut prefix fails. Every case ends with an empty
    // block.
    for (const auto& c : cases) {
        TMemoryStream in(c.stored);
        TBinaryData block;
        EXPECT_EQ(block.ReadTheData(in), c.ok) << c.stored.size();
        EXPECT_EQ(block.DataSize(), static_cast<std::int64_t>(c.size));
    }
}

TEST_F(BinaryDataTest, SavesTheContentToAFile) {
    const std::string content = test::SampleMixed(100'000);
    for (const bool compressed : {false, true}) {
        TBinaryData data;
        Fill(data, content, compressed);
        // The path already holds another file with mode 0755. Saving replaces its content but not
        // its mode.
        const std::string path = root_.At(compressed ? "packed.bin" : "plain.bin");
        test::WriteFile(path, "an older file");
        ::chmod(path.c_str(), 0755);
        EXPECT_TRUE(data.SaveToFile(path));
        EXPECT_EQ(test::ReadFile(path), content);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u);  // a program saved again stays executable
    }
    // Counting the entries of root_ shows that no temporary file stays behind after the saves.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_.path()),
                            std::filesystem::directory_iterator()),
              4);  // tmp, home and the two files: nothing left over
}

// A large file goes out in stretches of 8 MB: every byte arrives, at each stretch's edge too.
TEST_F(BinaryDataTest, SavesLargeContentWhole) {
    // 8 MB. The sizes tried sit one byte below, exactly at, and one byte past a stretch edge, plus
    // one size spanning two edges with a remainder.
    constexpr std::size_t kStretch = 8u << 20;
    for (const std::size_t size : {kStretch - 1, kStretch, kStretch + 1, 2 * kStretch + 12345}) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        // The bytes vary along the content, so a stretch that is written twice, dropped or shifted
        // changes the file.
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131) >> 7);
        TBinaryData data;
        Fill(data, content, false);
        const std::string path = root_.At("large.bin");
        ASSERT_TRUE(data.SaveToFile(path));
        // The strings are compared with == so that a failure does not print megabytes of content.
        EXPECT_TRUE(test::ReadFile(path) == content);
    }
}

TEST_F(BinaryDataTest, WritesNoFileWhenTheBlockOrTheDiskFails) {
    TBinaryData data;
    Fill(data, test::SampleText(20'000), true);
    std::vector<std::uint8_t> damaged = data.TheData();
    // The damage in the middle of the packed bits is caught only while unpacking, after the save
    // has started.
    damaged[damaged.size() / 2] ^= 0x55;  // the bit stream
    data.SetTheData(damaged);

    const std::string fresh = root_.At("fresh.txt");
    // A failed unpack creates no file at a new path and leaves an existing file's content
    // untouched.
    EXPECT_FALSE(data.SaveToFile(fresh));
    EXPECT_FALSE(std::filesystem::exists(fresh));
    const std::string existing = root_.At("existing.txt");
    test::WriteFile(existing, "keep me");
    EXPECT_FALSE(data.SaveToFile(existing));
    EXPECT_EQ(test::ReadFile(existing), "keep me");

    TBinaryData plain;
    Fill(plain, "abc", false);
    // A path whose folders do not exist makes the save fail.
    EXPECT_FALSE(plain.SaveToFile(root_.At("no/such/folder/file")));
    std::filesystem::create_directory(root_.At("folder"));
    EXPECT_FALSE(plain.SaveToFile(root_.At("folder")));  // a folder is not replaced
    EXPECT_TRUE(std::filesystem::is_directory(root_.At("folder")));
    // After the failures, only the files created by the test itself remain in root_.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_.path()),
                            std::filesystem::directory_iterator()),
              4);  // tmp, home, existing.txt, folder
}

}  // namespace
}  // namespace tavo
