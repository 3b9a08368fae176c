/*
 * Tests how a free-space byte count is written as text and compared with the program's and the
 * server's needs, where -1 stands for unknown space. It also tests that a folder not yet made gets
 * the free space of the drive it would lie on.
 */
#include "install/checks/free_space.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/file_ops.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

TEST(FreeSpace, UnknownSpaceShowsADashAndIsTooLittle) {
    // Dots group thousands: 9,999 bytes read "9.999 Byte", and 49,999,999 bytes read 49 MByte, so
    // megabytes are whole millions, rounded down.
    Separators = CapturedSeparators{",", ".", "."};
    const struct {
        std::int64_t bytes;
        const char* text;
        bool enoughForProgram;
    } cases[] = {
        {-1, "Freier Speicherplatz: -", false},
        {49'999'999, "Freier Speicherplatz: 49 MByte", false},
        {50'000'000, "Freier Speicherplatz: 50 MByte", true},
        {9'999, "Freier Speicherplatz: 9.999 Byte", false},
        {250'000'000'000, "Freier Speicherplatz: 250.000 MByte", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FreeSpaceText(c.bytes), c.text);
        // The program's threshold falls between 49,999,999 and 50,000,000 bytes, and the server's
        // between 199,999,999 and 200,000,000.
        EXPECT_EQ(EnoughFreeSpace(c.bytes, kProgramSpaceRequired), c.enoughForProgram) << c.bytes;
    }
    EXPECT_FALSE(EnoughFreeSpace(199'999'999, kServerSpaceRequired));
    EXPECT_TRUE(EnoughFreeSpace(200'000'000, kServerSpaceRequired));
}

TEST(FreeSpace, AFolderStillToBeMadeHasTheSpaceOfItsDrive) {
    test::TempRoot root;
    const std::string existing = root.At("opt/");
    std::filesystem::create_directories(root.At("opt"));
    const std::int64_t drive = DiskFreeOf(existing);
    ASSERT_GT(drive, 0);
    // The space of a drive changes all the time; only nearness is asked.
    const std::int64_t missing = FreeSpaceForFolder(root.At("opt/Tavo/MYSQL/"));
    // The missing folder sits two levels under opt, so its space must match opt's drive within 64
    // MiB.
    EXPECT_NEAR(static_cast<double>(missing), static_cast<double>(drive), 64.0 * 1024 * 1024);
    // An empty or relative path gives -1, the unknown value that shows the dash.
    EXPECT_EQ(FreeSpaceForFolder(""), -1);
    EXPECT_EQ(FreeSpaceForFolder("relativ/Tavo/"), -1);
}

}  // namespace
}  // namespace tavo
