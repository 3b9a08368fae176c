/*
 * Writes the start and end report of a run to the log: program, folders, machine, language, disk,
 * date format and time zone, each as a label padded to a fixed width followed by its value. The
 * opening, date-format and closing parts are separate calls, and the opening's WriteLog("Utili",
 * 1) is paired with the -1 in the closing, so a caller needs both. Screen and signer facts come
 * from queries other code installs into static slots with SetScreenQuery and SetSignerQuery; an
 * empty slot shows "-". The value formatters are public so they can be used and checked on their
 * own.
 */
#include "foundation/startup_report.h"

#include <filesystem>
#include <system_error>

#include "foundation/app_info.h"
#include "foundation/command_line.h"
#include "foundation/dates.h"
#include "foundation/file_ops.h"
#include "foundation/log.h"
#include "foundation/machine_description.h"
#include "foundation/text.h"
#include "platform/locale_info.h"
#include "platform/mounts.h"
#include "platform/root.h"

namespace tavo {
namespace {

// Labels are padded to this width so values line up in the log.
constexpr int kLabelWidth = 16;
constexpr std::int64_t kMillion = 1000000;

ScreenQuery& InstalledScreenQuery() {
    static ScreenQuery query;
    return query;
}

void Line(std::string_view label, std::string_view value) {
    WriteLog(ReportLine(label, value));
}

std::string OrDash(const std::string& value) {
    return value.empty() ? "-" : value;
}

std::string Grouped(std::int64_t number) {
    return GroupedInt(number, true);
}

std::string Millions(std::int64_t bytes) {
    // Negative sizes show "-"; others are whole millions of bytes rounded down, e.g. 2500000000
    // bytes give 2500 before grouping.
    return bytes < 0 ? "-" : Grouped(bytes / kMillion);
}

SignerQuery& InstalledSignerQuery() {
    static SignerQuery query;
    return query;
}

std::string AskSigner() {
    const SignerQuery& query = InstalledSignerQuery();
    // No installed query, or an empty answer, gives "-".
    return query ? OrDash(query()) : "-";
}

std::optional<ScreenFacts> AskScreen() {
    const ScreenQuery& query = InstalledScreenQuery();
    return query ? query() : std::nullopt;
}

// A 64-bit program runs only on a 64-bit system, whatever the environment says.
bool Is64BitSystem() {
    return Is64BitWindows() || sizeof(void*) == 8;
}

std::string LanguageValue() {
    return OrDash(platform::LanguageNameOf(platform::UserLanguageLocale())) + "/" +
           OrDash(platform::LanguageNameOf(platform::SystemLanguageLocale()));
}

void WriteRunLines() {
    const std::string program = AppInfo.ProgramDir + AppInfo.ExeFileName;
    Line("Startzeit", DateText(2, AppInfo.StartTime));
    Line("Programm", program);
    Line("Größe", Grouped(FileSizeOf(program)) + " Byte");
    Line("Version", AppInfo.ProgramVersionText);
    Line("Signatur", AskSigner());
    Line("Parameter", ParameterValue(AppInfo.RestartSource, ParamText));
    Line("restart", YesNoText(HasSwitch("restart", ParamText)));
    Line("Prog.Title", AppInfo.ProgramTitle);
    WriteLog("");
}

void WriteFolderLines() {
    WriteLog("Pfade");
    Line("Temp", AppInfo.TempDir);
    Line("save", AppInfo.LogDir);
    Line("Eigene", AppInfo.PersonalDir);
    Line("Programme", AppInfo.ProgramFilesDir);
    Line("copy", AppInfo.RestartSource);
    WriteLog("");
}

void WriteMachineLines() {
    Line("Benutzer", AppInfo.UserName);
    Line("Computername", AppInfo.ComputerName);
    Line("CPU", ProcessorName());
    Line("Cores", IntText(ProcessorCount()));
    const int mhz = MeasuredProcessorMHz();
    Line("Speed", mhz > 0 ? Grouped(mhz) + " Mhz" : "-");
    // Both amounts go through Millions, so an unknown negative value would show "-"; the line
    // reads free of total.
    Line("RAM frei", Millions(static_cast<std::int64_t>(PhysicalMemory(false))) + " von " +
                         Millions(static_cast<std::int64_t>(PhysicalMemory(true))) + " MByte");
    Line("Screen", ScreenValue(AskScreen()));
    Line("OS", OsName() + "  " + (Is64BitSystem() ? "64bit" : "32bit"));
    const std::uint32_t session = SessionId();
    // Session 0 is shown as "-".
    Line("SessionID", session == 0 ? "-" : IntText(session));
    Line("SpracheUser/OS", LanguageValue());
    WriteLog(DiskLine(AppInfo.LogDir, AppInfo.ProgramDir));
}

}  // namespace

ScreenQuery SetScreenQuery(ScreenQuery query) {
    return std::exchange(InstalledScreenQuery(), std::move(query));
}

SignerQuery SetSignerQuery(SignerQuery query) {
    return std::exchange(InstalledSignerQuery(), std::move(query));
}

std::string ReportLine(std::string_view label, std::string_view value) {
    return PadText(label, kLabelWidth) + std::string(value);
}

std::string ParameterValue(const std::string& restartSource, const std::string& paramText) {
    // Both empty gives "leer"; a restart source is put in front as "=source ", e.g. "/opt/a" and
    // "-x" give "=/opt/a -x".
    if (restartSource.empty() && paramText.empty()) return "leer";
    const std::string source = restartSource.empty() ? "" : "=" + restartSource + " ";
    return source + paramText;
}

std::string ScreenValue(const std::optional<ScreenFacts>& screen) {
    // Missing facts or a zero or negative size show "-"; the refresh rate appears only when
    // positive, then each monitor numbered from 1, e.g. "  1. 1920x1080  2. 1280x1024".
    if (!screen || screen->width <= 0 || screen->height <= 0) return "-";
    std::string value = Grouped(screen->width) + " x " + Grouped(screen->height) + " " +
                        IntText(screen->depth) + "bit";
    if (screen->refreshHz > 0) value += "  " + IntText(screen->refreshHz) + " Hz";
    int number = 0;
    for (const auto& [width, height] : screen->monitors)
        value += "  " + IntText(++number) + ". " + IntText(width) + "x" + IntText(height);
    return value;
}

std::string DateFormatValue(const std::string& systemFormat, const std::string& displayFormat) {
    // Equal formats show once; different ones as "system -> display".
    return systemFormat == displayFormat ? displayFormat : systemFormat + " -> " + displayFormat;
}

std::string TimezoneValue(const platform::TimeZoneInfo& zone) {
    const int bias = zone.biasMinutes;
    const int magnitude = bias < 0 ? -bias : bias;
    // The sign is the inverse of the bias: a positive bias shows "-", zero or negative "+". The
    // amount is minutes as a fraction of a day for DateText, e.g. 60 minutes gives 60/1440.
    return zone.standardName + "  UTC " + (bias >= 1 ? "-" : "+") +
           DateText(11, magnitude / (24.0 * 60.0));
}

std::string MountPointName(const std::string& path) {
    std::error_code ec;
    const auto resolved = std::filesystem::weakly_canonical(path, ec);
    // A path that cannot be resolved shows "-".
    if (ec) return "-";
    const std::string wanted = platform::WithTrailingSlash(resolved.string());
    std::string best;
    for (const platform::MountPoint& mount : platform::MountPoints()) {
        // The longest mount path that prefixes the folder wins; the folder carries a trailing
        // slash so "/home/" does not match "/homework". E.g. "/home/u/log" with mounts "/" and
        // "/home/" gives "/home".
        if (wanted.rfind(mount.path, 0) == 0 && mount.path.size() >= best.size()) best = mount.path;
    }
    if (best.empty()) return "-";
    // The trailing slash is stripped except for the root itself.
    return best == "/" ? best : best.substr(0, best.size() - 1);
}

std::string DiskLine(const std::string& logDir, const std::string& programDir) {
    const std::string logMount = MountPointName(logDir);
    const std::string programMount = MountPointName(programDir);
    // Free and total bytes are those of the log folder's disk; the drive types of both folders
    // follow.
    return "Disk " + logMount + ":" + Millions(DiskFreeOf(logDir)) + "/" +
           Millions(platform::TotalBytesOf(logDir)) + " MB" + " " + "Type " + logMount + ":" +
           IntText(DriveType(logDir)) + " " + programMount + ":" + IntText(DriveType(programDir));
}

void WriteStartupReportOpening() {
    // Opens the log block that WriteStartupReportClosing closes.
    WriteLog("Utili", 1);
    WriteRunLines();
    WriteFolderLines();
    WriteMachineLines();
}

void WriteStartupReportDateFormat() {
    Line("Dateformat", DateFormatValue(Separators.shortDateFormat, Separators.displayDateFormat));
}

void WriteStartupReportClosing() {
    Line("Timezone", AppInfo.TimeZone ? TimezoneValue(*AppInfo.TimeZone) : "-");
    WriteLog("Utili", -1);
    WriteLog("-");
}

void WriteStartupReportEnd() {
    WriteLog("Programmende: " + DateText(2, NowDateTime()));
}

}  // namespace tavo
