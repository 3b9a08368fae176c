/*
 * Writes the process-wide diagnostic log. WriteLogTagged forms a line with FormLine, which also
 * moves the shared depth; it then keeps the line in AppInfo's buffer and sends it, with tabs
 * widened, to the debugger channel and to the run's log file. The file's path is fixed on the
 * first write from AppInfo's settings. A write the file refuses leaves its text in PendingLogText,
 * to be prepended to the next line, and FinishLogFile retries that tail once at the end. The file
 * and folder helpers pick a writable log folder and build a timestamped file name.
 */
#include "foundation/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "foundation/app_info.h"
#include "foundation/command_line.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/debug_channel.h"
#include "platform/folders.h"
#include "platform/identity.h"
#include "platform/locked_append.h"
#include "platform/root.h"

namespace tavo {

// Changed only by FormLine; opening lines raise it, closing lines lower it, never below 0.
int LogDepth = 0;
std::string PendingLogText;
// Set on the first buffered line, so the command line is checked for "nologbuffer" only once per
// run.
bool LogBufferSwitchLookedUp = false;

namespace {

// Why the run's log lacks lines: the errno of the last refused write, 0 while none was.
int logFileError = 0;
// Set by NoteLogFileRefused; FinishLogFile then reports the file as never made, ahead of any
// pending text.
bool logFileRefused = false;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kDepthError = " +FEHLER Loglevel Error";
constexpr std::string_view kNextRound = " (lognextround)";

// Indentation, marker and tag of one line; moves the depth.
std::string FormLine(std::string_view tag, std::string_view text, int level) {
    // The text "-" alone becomes a separator of 40 dashes.
    std::string body = text == "-" ? std::string(40, '-') : std::string(text);
    // A closing line sits one tab less than the current depth, level with its opening line: at
    // depth 2, level -1 gives one tab and "< ", then depth 1.
    const int indent = std::max(LogDepth + (level < 0 ? -1 : 0), 0);
    std::string line(static_cast<size_t>(indent), '\t');
    if (level > 0) line += "> ";
    if (level < 0) line += "< ";
    line += body;
    if (!tag.empty()) line = "[" + std::string(tag) + "] " + line;
    // An opening line at the maximum depth is marked as an error and the depth is held at the
    // maximum instead of growing.
    if (LogDepth == kMaxLogDepth && level == 1) {
        LogDepth = kMaxLogDepth - 1;
        line += kDepthError;
    }
    LogDepth = std::max(LogDepth + level, 0);
    return line;
}

void AddToBuffer(const std::string& line) {
    // Once Terminating is set, nothing more is buffered.
    if (Terminating) return;
    if (!LogBufferSwitchLookedUp) {
        LogBufferSwitchLookedUp = true;
        AppInfo.BufferEnabled = !HasSwitch("nologbuffer");
    }
    if (!AppInfo.BufferEnabled) return;
    // The buffer is created on the first line that is kept.
    std::string& buffer = AppInfo.LogBuffer ? *AppInfo.LogBuffer : AppInfo.LogBuffer.emplace();
    buffer += line;
    buffer += kCrLf;
    // Past 100000 characters, only the last 100 lines are kept, so the buffer stays bounded.
    if (buffer.size() > kLogBufferLimit) KeepLastLines(buffer, kLogBufferKeepLines);
}

// Each tab becomes three spaces; the in-memory buffer keeps the tabs.
std::string TabsAsSpaces(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        if (c == '\t')
            out += "   ";
        else
            out += c;
    }
    return out;
}

void AppendToRunLog(const std::string& line) {
    if (!AppInfo.LogToFile || AppInfo.ProgramName.empty()) return;
    // An explicitly requested file wins over a generated name; the path is then fixed for the rest
    // of the run.
    if (AppInfo.LogFilePath.empty())
        AppInfo.LogFilePath = AppInfo.RequestedLogFile.empty()
                                  ? MakeLogFilePath(AppInfo.LogDir, AppInfo.ProgramName,
                                                    AppInfo.StartTime, AppInfo.LogNameWithProcess)
                                  : AppInfo.RequestedLogFile;
    std::string output = PendingLogText + line + std::string(kCrLf);
    PendingLogText.clear();
    // errno is cleared so a failing call that sets none is reported as EIO rather than with a
    // stale value.
    errno = 0;
    if (!platform::AppendDenyingWriters(AppInfo.LogFilePath, output)) {
        logFileError = errno != 0 ? errno : EIO;
        // The refused text, marked " (lognextround)", goes out in front of the next line that is
        // written.
        PendingLogText = output + std::string(kNextRound) + std::string(kCrLf);
    }
}

std::string TwoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

}  // namespace

void KeepLastLines(std::string& buffer, int lines) {
    // Step back over line ends: the last one closes the last line, so the start of the
    // n-th line from the end follows the (n+1)-th line end from the end.
    size_t pos = buffer.size();
    for (int seen = 0; seen <= lines; ++seen) {
        if (pos < 2) return;
        const size_t at = buffer.rfind(kCrLf, pos - 2);
        if (at == std::string::npos) return;
        if (seen == lines) {
            buffer.erase(0, at + kCrLf.size());
            return;
        }
        // pos - 2 then starts the next search one character before the line end just found, so it
        // is not found again.
        pos = at + 1;
    }
}

void WriteLogTagged(std::string_view tag, std::string_view text, int level) {
    const std::string line = FormLine(tag, text, level);
    AddToBuffer(line);
    const std::string spaced = TabsAsSpaces(line);
    if (!spaced.empty()) platform::DebugOutput(spaced);
    AppendToRunLog(spaced);
}

void WriteLog(std::string_view text, int level) {
    WriteLogTagged("", text, level);
}

void NoteLogFileRefused(int err) {
    logFileRefused = true;
    logFileError = err != 0 ? err : EIO;
}

std::string FinishLogFile() {
    // The message holds %a and %b placeholders followed by "|"-separated values (the path, then
    // the reason), for the caller to report.
    if (logFileRefused)
        return "Das Protokoll %a konnte nicht angelegt werden: %b|" + AppInfo.LogFilePath + "|" +
               platform::ErrnoText(logFileError);
    if (PendingLogText.empty()) return {};
    errno = 0;
    if (platform::AppendDenyingWriters(AppInfo.LogFilePath, PendingLogText)) {
        PendingLogText.clear();
        return {};
    }
    if (errno != 0) logFileError = errno;
    return "Das Protokoll %a konnte nicht vollständig geschrieben werden: %b|" +
           AppInfo.LogFilePath + "|" + platform::ErrnoText(logFileError);
}

void AppendToLogFile(const std::string& filePath, std::string_view tag, std::string_view text) {
    if (filePath.empty()) return;
    std::string body;
    // With both given the body is "[tag] text"; with one empty, only the other is written.
    if (!tag.empty() && !text.empty())
        body = "[" + std::string(tag) + "] " + std::string(text);
    else
        body = tag.empty() ? std::string(text) : std::string(tag);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char clock[64] = {};
    // %X writes the time in the locale's format.
    std::strftime(clock, sizeof clock, "%X", &local);
    platform::AppendDenyingWriters(filePath, std::string(clock) + " " + body + "\r\n");
}

std::vector<std::string> LogDirCandidates() {
    // The Windows drive roots map to the root of this system.
    std::vector<std::string> candidates = {
        AppInfo.ProgramDir,      AppInfo.TempDir, AppInfo.WindowsDir,      AppInfo.PersonalDir,
        AppInfo.ProgramFilesDir, AppInfo.HomeDir, platform::UnderRoot("/")};
    // With LogInTempDir, the temp folder is tried before the program folder.
    if (AppInfo.LogInTempDir) std::swap(candidates[0], candidates[1]);
    return candidates;
}

std::string ProbeLogDir(const std::vector<std::string>& candidates, const std::string& fallback) {
    // Root never writes into a folder another user can write to: links planted there would
    // redirect the log onto files of root's.
    const bool root = platform::IsAdministrator();
    for (const std::string& dir : candidates) {
        // Empty candidates are skipped; for root, so is any folder another user could write to.
        if (dir.empty() || (root && !platform::OnlyOwnerCanWrite(dir))) continue;
        if (platform::CanCreateAndDelete(dir)) return platform::WithTrailingSlash(dir);
    }
    // The fallback is returned as given, with no slash added.
    return fallback;
}

std::string MakeLogFilePath(const std::string& dir, const std::string& programName,
                            double startTime, bool withProcess) {
    std::string base = programName;
    // A name equal to its upper-case form is rewritten: "SETUP" becomes "Setup".
    if (base == UpperCase(base)) base = TitleCase(LowerCase(base));
    const DateParts t = DecodeDateTime(startTime);
    const std::string stamp = std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" +
                              TwoDigits(t.day) + "_" + TwoDigits(t.hour) + "_" +
                              TwoDigits(t.minute) + "_" + TwoDigits(t.second);
    if (!withProcess) return dir + base + "_" + stamp + ".log";
    char process[40];
    // Milliseconds are padded to three digits (7 gives "007"), so two runs started in the same
    // second get different names.
    std::snprintf(process, sizeof process, "_%03u_%ld", static_cast<unsigned>(t.millisecond),
                  static_cast<long>(::getpid()));
    return dir + base + "_" + stamp + process + ".log";
}

}  // namespace tavo
