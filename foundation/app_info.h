#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/regional.h"

namespace tavo {

// Floating-point formatting settings; "x" and -1 mean the system's separators and decimals.
struct NumberFormatSettings {
    std::string decimal = "x";
    std::string thousands = "x";
    std::int32_t decimals = -1;
};

// The process-wide record of the running program: who it is, where things are on this
// machine, who runs it, and how the foundation behaves. Filled once by InitAppInfo.
struct TAppInfo {
    std::string ProgramName;
    std::string ProgramTitle;
    std::string TitleWithVersion;
    std::string MakerWebAddress;
    std::string MakerName;
    std::string ExeFileName;
    std::uint32_t StartTicks = 0;
    double StartTime = 0;
    std::int32_t VersionNumber = 0;
    std::string VersionShort;
    std::string ProgramVersionText;
    std::string RestartSource;
    std::string LogDir;
    std::string PersonalDir;
    std::string ProgramFilesDir;
    std::string TempDir;
    std::string HomeDir;
    std::string AppDataDir;
    std::string WindowsDir;
    std::string LastFolder;
    NumberFormatSettings NumberFormat;
    std::optional<platform::TimeZoneInfo> TimeZone;
    std::string CaptionYes = "&Ja, bitte";
    std::string CaptionNo = "Nein, danke";
    std::string CaptionOk = "&Ok";
    std::string CaptionCancel = "&Abbrechen";
    std::string UserName;
    std::string ComputerName;
    std::int32_t CursorBlinkRate = 500;
    bool LogToFile = false;
    bool SqlLogEnabled = false;
    bool BufferEnabled = false;
    bool LogAlways = false;
    // The log goes to the temporary folder before the program's own: a run that removes the
    // folder it was started from must not keep it alive with its log.
    bool LogInTempDir = false;
    // Runs that scripts start side by side in one folder: the log's name also carries the
    // start's milliseconds and the process id, so that no two runs meet in one file.
    bool LogNameWithProcess = false;
    // The log file a caller named ("/log:FILE"), created as a new file; empty for the usual
    // name in LogDir.
    std::string RequestedLogFile;
    // A run that only checks ("/check") writes no log file.
    bool WithoutLogFile = false;
    std::optional<std::string> LogBuffer;  // CR LF terminated lines; empty until first used
    std::string LogFilePath;
    std::string AppIcon;  // resource name of the window icon, used by the Qt layer
    bool CollectTexts = false;
    bool UnicodeMode = false;
    bool Utf8Database = false;
    // Addresses of the maker's mailboxes for error reports and suggestions.
    std::string MakerSupportAddress;
    std::string MakerSuggestionAddress;

    // Closes a visible hint window; set by the component library's hint controller.
    std::function<void()> HideHint;

    // Beside the record: the program's own folder (with trailing "/").
    std::string ProgramDir;
};

// The regional separators captured at start.
struct CapturedSeparators {
    std::string decimal = ",";
    std::string thousands = ".";
    std::string date = ".";
    // The system's short date format and the display format formed from it.
    std::string shortDateFormat = "dd.mm.yyyy";
    std::string displayDateFormat = "dd.mm.yyyy";
};

extern TAppInfo AppInfo;
extern std::string ParamText;
extern bool Terminating;
extern CapturedSeparators Separators;

// The process's exit status: 0 after an orderly end (success or the user's own cancel),
// 1 after a fatal stop, 2 after a refused command line.
inline constexpr int kExitOrderly = 0;
inline constexpr int kExitFatal = 1;
inline constexpr int kExitCommandLine = 2;
extern int ExitStatus;

// Why the program start failed (German); empty after a good start and for a second start.
extern std::string StartFailure;

// The program start: fills AppInfo, takes the single-instance lock when asked, creates the
// log file. False when this process must end at once: silently when another instance runs
// (that one was asked to come to the front), with StartFailure and ExitStatus set when the
// single-instance lock could not be taken at all.
bool InitAppInfo(bool singleInstance);

// The end routine at process exit: logs the end and releases what the start acquired.
void FinishAppInfo();

// Creates the run's log file at AppInfo.LogFilePath. A run that starts in the same second as
// another gets the next free name ("_2", "_3", ...) and never takes over or empties the other
// run's file, nor writes through a link. False when no file could be made.
bool CreateOwnLogFile();

// The descriptor on which the running instance hears a second start (-1 when none), and
// whether a request to come to the front has arrived since the last call.
int InstanceActivationFd();
bool TakeInstanceActivation();

}  // namespace tavo
