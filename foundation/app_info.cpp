#include "foundation/app_info.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "foundation/command_line.h"
#include "foundation/dates.h"
#include "foundation/log.h"
#include "foundation/startup_report.h"
#include "foundation/text.h"
#include "platform/command_line.h"
#include "platform/folders.h"
#include "platform/identity.h"
#include "platform/instance_channel.h"
#include "platform/locale_info.h"
#include "platform/locked_append.h"
#include "platform/named_lock.h"
#include "platform/own_program_file.h"
#include "platform/private_folder.h"
#include "platform/registry.h"
#include "platform/version_record.h"

namespace tavo {

TAppInfo AppInfo;
std::string ParamText;
bool Terminating = false;
CapturedSeparators Separators;
int ExitStatus = kExitOrderly;
std::string StartFailure;

namespace {

constexpr int kLogNameTries = 99;

// The single-instance lock and the channel on which a second start reaches us.
std::optional<platform::NamedLock> instanceLock;
std::optional<platform::InstanceListener> instanceListener;

void TakeVersion() {
    const auto version = platform::ReadFileVersion(platform::ProgramFile());
    const platform::FileVersion v = version.value_or(platform::FileVersion{});
    AppInfo.VersionNumber = v.major * 100 + v.minor;
    AppInfo.VersionShort = std::to_string(v.major) + "." + std::to_string(v.minor);
    AppInfo.ProgramVersionText = AppInfo.VersionShort;
    if (v.release != 0) AppInfo.ProgramVersionText += "." + std::to_string(v.release);
    AppInfo.ProgramVersionText += " Build " + std::to_string(v.build);
    AppInfo.TitleWithVersion = AppInfo.ProgramTitle + " " + AppInfo.VersionShort;
}

std::string OrDash(const std::string& value) {
    return value.empty() ? "-" : value;
}

// A folder of the user alone below the shared temporary folder. When none can be had, the
// name it would have stands in: it does not exist or is not private, and the start-up check
// of the temporary folder stops the setup there.
std::string PrivateTempDir() {
    const std::string base = platform::TempFolder();
    const std::string folder = platform::PrivateTempFolder(base);
    return folder.empty() ? platform::PrivateTempFolderName(base) : folder;
}

void TakeRestartSource() {
    const std::string restart = GetSwitchValue("restart", ParamText);
    std::error_code ec;
    if (!restart.empty() && restart != "true" && std::filesystem::is_regular_file(restart, ec))
        AppInfo.RestartSource = restart;
}

void TakeProgramFile() {
    const std::string file = platform::ProgramFile();
    AppInfo.ProgramDir = platform::ProgramFolder();
    AppInfo.ExeFileName = file.substr(file.rfind('/') + 1);
    if (AppInfo.ProgramName.empty()) {
        const std::string name = AppInfo.ExeFileName;
        AppInfo.ProgramName = LowerCase(name.substr(0, name.rfind('.')));
    }
}

// False when this process must not go on: another instance holds the lock (that one has been
// asked to come forward), or the lock could not be taken at all (StartFailure says why).
bool TakeSingleInstance() {
    platform::LockAttempt attempt =
        platform::NamedLock::Acquire(AppInfo.ProgramName, platform::LockPlace::Private);
    if (attempt.heldElsewhere) {
        platform::RequestActivation(
            platform::NamedLock::PathFor(AppInfo.ProgramName, platform::LockPlace::Private));
        return false;
    }
    if (!attempt.lock) {
        StartFailure =
            "Die Sperre gegen einen zweiten Start des Programms kann nicht angelegt "
            "werden.\r\n" +
            attempt.error;
        ExitStatus = kExitFatal;
        return false;
    }
    instanceLock = std::move(attempt.lock);
    instanceListener = platform::InstanceListener::Listen(instanceLock->path());
    return true;
}

void CreateRunLog() {
    AppInfo.LogToFile = !AppInfo.WithoutLogFile && (AppInfo.LogAlways || HasSwitch("L", ParamText));
    AppInfo.SqlLogEnabled = true;
    if (!AppInfo.LogToFile) return;
    ParamText = RemoveLogSwitch(ParamText);
    if (CreateOwnLogFile()) return;
    // The lines stay in memory; the end of the run says the log is missing.
    NoteLogFileRefused(errno);
    AppInfo.LogToFile = false;
}

// The user's text cursor blink time, when the desktop settings key can be opened.
void TakeCursorBlinkRate() {
    platform::Registry reg(platform::RegHive::CurrentUser);
    if (!reg.OpenKeyReadOnly("\\Control Panel\\Desktop")) return;
    std::int64_t rate = 0;
    if (const auto number = reg.ReadInteger("CursorBlinkRate")) {
        rate = *number;
    } else if (const auto text = reg.ReadString("CursorBlinkRate")) {
        try {
            size_t used = 0;
            rate = std::stoll(*text, &used);
            if (used != text->size()) rate = 0;
        } catch (const std::exception&) {
            rate = 0;
        }
    }
    AppInfo.CursorBlinkRate = static_cast<std::int32_t>(std::clamp<std::int64_t>(rate, 100, 60000));
}

void TakeRegionalSettings() {
    const platform::RegionalSeparators seps = platform::CaptureSeparators();
    Separators = CapturedSeparators{seps.decimal, seps.thousands, seps.date};
    Separators.shortDateFormat = platform::ShortDateFormat();
    Separators.displayDateFormat = DisplayDateFormat(Separators.shortDateFormat);
}

void TakeMakerStrings() {
    AppInfo.MakerWebAddress = "www.zelvo.de";
    AppInfo.MakerName = "Zelvo";
    AppInfo.MakerSupportAddress = "support@zelvo.de";
    AppInfo.MakerSuggestionAddress = "ideen@zelvo.de";
}

}  // namespace

bool InitAppInfo(bool singleInstance) {
    // The own file is held from the start: its payloads stay readable when it is replaced.
    platform::OwnProgramFd();
    AppInfo.StartTicks = TickCount();
    AppInfo.StartTime = NowDateTime();
    if (AppInfo.ProgramTitle.empty()) AppInfo.ProgramTitle = AppInfo.ProgramName;
    TakeVersion();
    AppInfo.UserName = OrDash(platform::UserName());
    AppInfo.ComputerName = OrDash(platform::ComputerName());
    ParamText = WithoutProgramPath(platform::ProcessCommandLine());
    TakeRestartSource();
    TakeProgramFile();
    AppInfo.TempDir = PrivateTempDir();
    if (singleInstance && !HasSwitch("restart", ParamText) && !TakeSingleInstance()) {
        Terminating = true;
        return false;
    }
    AppInfo.WindowsDir = platform::WindowsFolder();
    AppInfo.ProgramFilesDir = platform::ProgramFilesFolder();
    AppInfo.PersonalDir = platform::DocumentsFolder();
    TakeCursorBlinkRate();
    AppInfo.HomeDir = platform::HomeFolder();
    AppInfo.LogDir = AppInfo.ProgramDir;
    AppInfo.AppDataDir = platform::AppDataFolder();
    AppInfo.LogDir = ProbeLogDir(LogDirCandidates(), AppInfo.TempDir);
    AppInfo.LogFilePath = AppInfo.RequestedLogFile.empty()
                              ? MakeLogFilePath(AppInfo.LogDir, AppInfo.ProgramName,
                                                AppInfo.StartTime, AppInfo.LogNameWithProcess)
                              : AppInfo.RequestedLogFile;
    CreateRunLog();
    WriteStartupReportOpening();
    TakeRegionalSettings();
    WriteStartupReportDateFormat();
    AppInfo.TimeZone = platform::CaptureTimeZone();
    TakeMakerStrings();
    WriteStartupReportClosing();
    return true;
}

bool CreateOwnLogFile() {
    const std::string first = AppInfo.LogFilePath;
    const std::string stem = EndsWith(first, ".log")
                                 ? first.substr(0, first.size() - std::string(".log").size())
                                 : first;
    // A file the caller named is that file or none: the caller reads it afterwards.
    if (!AppInfo.RequestedLogFile.empty()) return platform::CreateNewFile(first);
    for (int n = 1; n <= kLogNameTries; ++n) {
        const std::string path = n == 1 ? first : stem + "_" + std::to_string(n) + ".log";
        if (platform::CreateNewFile(path)) {
            AppInfo.LogFilePath = path;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void FinishAppInfo() {
    Terminating = true;
    AppInfo.TimeZone.reset();
    WriteStartupReportEnd();
    instanceListener.reset();
    instanceLock.reset();
    AppInfo.LogBuffer.reset();
}

int InstanceActivationFd() {
    return instanceListener ? instanceListener->fd() : -1;
}

bool TakeInstanceActivation() {
    return instanceListener && instanceListener->TakeActivationRequests();
}

}  // namespace tavo
