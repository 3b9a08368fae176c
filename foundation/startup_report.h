#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/regional.h"

namespace tavo {

// The description of the run and the machine at the head of every log file, written by the
// program start in three pieces, and its end line written by the end routine.
void WriteStartupReportOpening();
void WriteStartupReportDateFormat();
void WriteStartupReportClosing();
void WriteStartupReportEnd();

// What the display tells about itself. The foundation knows no display: the window layer
// installs the query; without one (or without a display) the "Screen" line reads "-".
struct ScreenFacts {
    int width = 0;
    int height = 0;
    int depth = 0;
    int refreshHz = 0;                          // 0: not known
    std::vector<std::pair<int, int>> monitors;  // width and height of each, in order
};
using ScreenQuery = std::function<std::optional<ScreenFacts>()>;
// Installs the query and gives back the one it replaces.
ScreenQuery SetScreenQuery(ScreenQuery query);

// The signer of the running setup in words (the "Signatur" line). The foundation knows no
// signatures: the setup installs the query; without one the line reads "-".
using SignerQuery = std::function<std::string()>;
SignerQuery SetSignerQuery(SignerQuery query);

// The values of the report's lines, as they are formed.
std::string ReportLine(std::string_view label, std::string_view value);
std::string ParameterValue(const std::string& restartSource, const std::string& paramText);
std::string ScreenValue(const std::optional<ScreenFacts>& screen);
std::string DateFormatValue(const std::string& systemFormat, const std::string& displayFormat);
std::string TimezoneValue(const platform::TimeZoneInfo& zone);
// "Disk " + the mount point of the log folder + free and total MB + the drive types of the
// log folder's and the program folder's mount points.
std::string DiskLine(const std::string& logDir, const std::string& programDir);
// The mount point that holds a path, without its trailing "/" ("/" for the root); "-" when
// none is known.
std::string MountPointName(const std::string& path);

}  // namespace tavo
