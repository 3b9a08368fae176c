// The values of the startup report's lines, from the machine, the locale and the clock.
#include "foundation/startup_report.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/dates.h"
#include "foundation/machine_description.h"
#include "platform/locale_info.h"
#include "platform/regional.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

// Sets TZ for the scope and gives the old one back.
class ScopedZone {
  public:
    // The old TZ is stored only if it was set, so the destructor can tell "unset" from "empty".
    // tzset makes the C library read TZ again after each change.
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    // Empty when TZ was unset before, in which case the destructor unsets it again.
    std::optional<std::string> old_;
};

// Labels are padded to 16 characters counted as characters: "Größe" has 5, so 11 blanks follow. A
// longer label is cut to 16 ("EinSehrLangesLab") and its value follows directly.
TEST(StartupReport, LabelsAreSixteenCharactersWide) {
    EXPECT_EQ(ReportLine("Größe", "12 Byte"), "Größe           12 Byte");
    EXPECT_EQ(ReportLine("SpracheUser/OS", "x"), "SpracheUser/OS  x");
    EXPECT_EQ(ReportLine("EinSehrLangesLabel", "x"), "EinSehrLangesLabx");
}

// Both empty gives "leer", no source gives the parameters alone, and otherwise the result is "=" +
// source + " " + parameters.
TEST(StartupReport, ParameterLineNamesTheRestartSourceAndTheParameters) {
    const struct {
        const char* source;
        const char* params;
        const char* value;
    } cases[] = {
        {"", "", "leer"},
        {"", "/uninstall", "/uninstall"},
        {"/tmp/a b/tavosetup", "/restart:\"/tmp/a b/tavosetup\" /uninstall",
         "=/tmp/a b/tavosetup /restart:\"/tmp/a b/tavosetup\" /uninstall"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParameterValue(c.source, c.params), c.value) << c.source << "|" << c.params;
}

// A POSIX TZ offset counts west of UTC, so "TST-3" lies three hours east. The value shows the
// opposite sign of the bias: -180 minutes prints "+03:00". A zero bias prints "+".
TEST(StartupReport, TimezoneSignFollowsTheBias) {
    const struct {
        const char* tz;
        const char* value;
    } cases[] = {
        {"TST-3", "TST  UTC +03:00"},     // east of Greenwich: negative bias
        {"IST-5:30", "IST  UTC +05:30"},  // with minutes
        {"TWT5", "TWT  UTC -05:00"},      // west of Greenwich
        {"UTC0", "UTC  UTC +00:00"},      // exactly 0 gets "+"
    };
    for (const auto& c : cases) {
        const ScopedZone zone(c.tz);
        EXPECT_EQ(TimezoneValue(platform::CaptureTimeZone()), c.value) << c.tz;
    }
    // A hand-built zone with a bias of 1 minute checks the sign without TZ parsing: a positive
    // bias prints "-00:01".
    platform::TimeZoneInfo oneMinuteWest;
    oneMinuteWest.standardName = "X";
    oneMinuteWest.biasMinutes = 1;
    EXPECT_EQ(TimezoneValue(oneMinuteWest), "X  UTC -00:01");
}

// DateFormatOfPattern turns a strftime pattern into letters. When DisplayDateFormat gives the
// same, the value is written once; otherwise it reads "system -> display". A two-digit year or an
// unpadded day is both widened to dd.mm.yyyy.
TEST(StartupReport, DateFormatIsWrittenOnceWhenBothAgree) {
    const struct {
        const char* pattern;
        const char* value;
    } cases[] = {
        {"%d.%m.%Y", "dd.mm.yyyy"},
        {"%d.%m.%y", "dd.mm.yy -> dd.mm.yyyy"},
        {"%e.%m.%Y", "d.mm.yyyy -> dd.mm.yyyy"},
        {"%m/%d/%Y", "mm/dd/yyyy"},
        {"%Y-%m-%d", "yyyy-mm-dd"},
    };
    for (const auto& c : cases) {
        const std::string system = platform::DateFormatOfPattern(c.pattern);
        EXPECT_EQ(DateFormatValue(system, DisplayDateFormat(system)), c.value) << c.pattern;
    }
}

// Width and height are grouped ("1.920") and followed by depth. The refresh rate is shown only
// when it is not zero, then each monitor numbered from 1. No facts give "-".
TEST(StartupReport, ScreenLineListsTheMonitors) {
    ScreenFacts two{1920, 1080, 24, 60, {{1920, 1080}, {1280, 1024}}};
    EXPECT_EQ(ScreenValue(two), "1.920 x 1.080 24bit  60 Hz  1. 1920x1080  2. 1280x1024");
    ScreenFacts noRate{800, 600, 32, 0, {{800, 600}}};
    EXPECT_EQ(ScreenValue(noRate), "800 x 600 32bit  1. 800x600");
    EXPECT_EQ(ScreenValue(std::nullopt), "-");
}

TEST(StartupReport, ScreenComesFromTheInstalledQuery) {
    // The old query is kept and put back right after writing, so later tests use the real one
    // again.
    const ScreenQuery old = SetScreenQuery([] { return ScreenFacts{640, 480, 16, 0, {}}; });
    test::TempRoot root;
    test::ResetFoundationState();
    AppInfo.ProgramName = "tavosetup";
    AppInfo.LogToFile = true;
    AppInfo.LogDir = root.path() + "/";
    AppInfo.LogFilePath = root.At("run.log");
    MeasuredProcessorMHz(std::chrono::milliseconds(20));  // keeps the test quick
    // Writes the report's opening lines to run.log in the temporary root, with the installed query
    // supplying the Screen line.
    WriteStartupReportOpening();
    SetScreenQuery(old);
    const std::string log = test::ReadFile(AppInfo.LogFilePath);
    EXPECT_NE(log.find(ReportLine("Screen", "640 x 480 16bit")), std::string::npos) << log;
    // Resets again so logging to a file in a deleted folder does not carry into later tests.
    test::ResetFoundationState();
}

// The mount point is a prefix of the path. A path that does not exist yet gets the mount of the
// part that does. The disk line lists free and total MB, then a type digit from 2 to 6 for each
// mount.
TEST(StartupReport, DiskLineNamesTheMountPointsAndTheirTypes) {
    test::TempRoot root;
    EXPECT_EQ(MountPointName("/"), "/");
    const std::string mount = MountPointName(root.path());
    EXPECT_EQ(root.path().rfind(mount, 0), 0u) << mount;
    EXPECT_EQ(MountPointName(root.At("noch/nicht/da")), mount);
    const std::string line = DiskLine(root.path() + "/", "/");
    EXPECT_TRUE(std::regex_match(
        line, std::regex("Disk " + mount + ":[0-9.]+/[0-9.]+ MB Type " + mount + ":[2-6] /:[2-6]")))
        << line;
}

// Empty, C and POSIX locales have no language name.
TEST(StartupReport, LanguageNamesComeFromTheLocale) {
    EXPECT_EQ(platform::LanguageNameOf(""), "");
    EXPECT_EQ(platform::LanguageNameOf("C"), "");
    EXPECT_EQ(platform::LanguageNameOf("POSIX"), "");
    // A locale that is not installed is named as it is set.
    EXPECT_EQ(platform::LanguageNameOf("xx_YY.UTF-8"), "xx_YY.UTF-8");
    // Comment lines are skipped and quotes removed. The key must match as a whole, so LANGUAGE
    // does not count as LANG.
    EXPECT_EQ(platform::LocaleSettingValue("# comment\nLANG=\"de_DE.UTF-8\"\nLC_TIME=C\n", "LANG"),
              "de_DE.UTF-8");
    EXPECT_EQ(platform::LocaleSettingValue("LANGUAGE=de\n", "LANG"), "");
}

}  // namespace
}  // namespace tavo
