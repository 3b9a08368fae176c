// tavopack's logo command: the picture it packs, read back by Qt's own decoder.
#include <QImage>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"
#include "tests/tools/tavopack_run.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

TEST(LogoCommandTest, LogoIsAnEightBitBitmapOfTheSidePictureSize) {
    const test::TempRoot root;
    ASSERT_EQ(test::RunTavopack(root, {"setup", "logo", root.At("logo.bmp")}).exitCode, 0);
    EXPECT_EQ(fs::file_size(root.At("logo.bmp")), 19166u);
    QImage logo;
    ASSERT_TRUE(logo.load(QString::fromStdString(root.At("logo.bmp")), "BMP"));
    EXPECT_EQ(logo.width(), 55);
    EXPECT_EQ(logo.height(), 323);
    EXPECT_EQ(logo.format(), QImage::Format_Indexed8);
    // Dark at the top, lighter at the bottom, the letters white.
    EXPECT_LT(qBlue(logo.pixel(0, 0)), qBlue(logo.pixel(0, 322)));
    int white = 0;
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x) white += logo.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_GT(white, 500);
}

}  // namespace
}  // namespace tavo
