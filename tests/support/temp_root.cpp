/*
 * Sets up and tears down one test's private environment and process state. The TempRoot
 * constructor records TAVO_ROOT, TMPDIR and HOME, then creates a unique folder under the system
 * temporary directory with tmp and home/tester inside it, and points those variables at it. The
 * destructor puts the recorded variables back and deletes the folder. The free functions read and
 * write whole files in binary, and reset or fill the process-wide AppInfo and log globals so that
 * each test starts from the same values.
 */
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "foundation/app_info.h"
#include "foundation/log.h"

namespace tavo::test {
namespace {

// Records whether the variable existed at all, so Restore can tell an unset variable from one set
// to the empty string.
void Remember(const char* name, std::string& value, bool& had) {
    const char* current = std::getenv(name);
    had = current != nullptr;
    value = current ? current : "";
}

// Unsets the variable when it had not existed, rather than leaving it empty, so the environment
// after the test matches the one before it.
void Restore(const char* name, const std::string& value, bool had) {
    if (had)
        ::setenv(name, value.c_str(), 1);
    else
        ::unsetenv(name);
}

}  // namespace

TempRoot::TempRoot() {
    // The old values must be recorded before the setenv calls below overwrite them.
    Remember("TAVO_ROOT", oldRoot_, hadRoot_);
    Remember("TMPDIR", oldTmp_, hadTmp_);
    Remember("HOME", oldHome_, hadHome_);
    // mkdtemp replaces the trailing XXXXXX in place, which is why the buffer is written through
    // data(), and creates the folder with mode 0700.
    std::string pattern = (std::filesystem::temp_directory_path() / "tavo-test-XXXXXX").string();
    // On failure path_ stays empty, and the destructor then removes nothing.
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    std::filesystem::create_directories(path_ + "/tmp");
    std::filesystem::create_directories(path_ + "/home/tester");
    ::setenv("TAVO_ROOT", path_.c_str(), 1);
    ::setenv("TMPDIR", (path_ + "/tmp/").c_str(), 1);
    // HOME stays a plain path; the root prefix is put in front of it where it is used.
    ::setenv("HOME", "/home/tester", 1);
}

TempRoot::~TempRoot() {
    Restore("TAVO_ROOT", oldRoot_, hadRoot_);
    Restore("TMPDIR", oldTmp_, hadTmp_);
    Restore("HOME", oldHome_, hadHome_);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempRoot::At(const std::string& relative) const {
    return path_ + "/" + relative;
}

// A missing or unreadable file leaves the stream failed and the iterator range empty, so the
// result is "".
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is flushed and closed at the end of the statement. A failure to open it is
// not reported.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

void UsePrivateTempDir(const TempRoot& root) {
    AppInfo.TempDir = root.At("tmp/tavosetup-test/");
    std::filesystem::create_directories(AppInfo.TempDir);
    // Replace sets exactly owner read, write and execute (0700), clearing any group or other bits
    // the umask left.
    std::filesystem::permissions(AppInfo.TempDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

// Puts every listed global back to its start value, because these are process-wide and would
// otherwise carry over from one test to the next.
void ResetFoundationState() {
    AppInfo = TAppInfo{};
    ParamText.clear();
    Terminating = false;
    ExitStatus = kExitOrderly;
    StartFailure.clear();
    Separators = CapturedSeparators{};
    LogDepth = 0;
    PendingLogText.clear();
    LogBufferSwitchLookedUp = false;
}

void UseSetupIdentity() {
    AppInfo.ProgramName = "tavosetup";
    AppInfo.ProgramTitle = "Zelvo Verbindomat - Setup";
    AppInfo.ProgramVersionText = "2026.12 Build 1";
    AppInfo.MakerName = "Zelvo";
    AppInfo.MakerSupportAddress = "support@zelvo.example";
    AppInfo.MakerSuggestionAddress = "vorschlag@zelvo.example";
}

}  // namespace tavo::test
