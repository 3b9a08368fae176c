/*
 * Loads a settings file into a list of lines, edits single key=value lines in that list, and
 * writes the list back through a temporary file that is renamed over the original. The constructor
 * calls Load, which recognises the two compressed forms by their first three bytes and unpacks
 * them; TakeText then splits the text into lines. WriteString finds the section header through
 * FindSection, which caches one section name and its line index so that repeated writes to one
 * section skip the scan, and it marks the object modified. UpdateFile, called directly or by the
 * destructor, builds the bytes with Content and hands them to SaveBytes.
 */
#include "services/ini_file2.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "foundation/dates.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/stream.h"
#include "foundation/text.h"
#include "payload/block_stream.h"
#include "payload/whole_file.h"
#include "platform/durable_file.h"
#include "platform/file_info.h"
#include "platform/unique_fd.h"

namespace tavo {
namespace {

// Only the first character is tested here; FindSection checks with SameText whether the rest of
// the line names the wanted section.
bool IsHeaderLine(const std::string& line) {
    return !line.empty() && line[0] == '[';
}

// The key of a line: the text up to and including its first "=", empty without one.
std::string KeyOf(const std::string& line) {
    // For "Port=80", eq is 4 and the key is "Port=". Callers compare it against key + "=", so a
    // line "Portal=1" never matches the key "Port".
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq + 1);
}

// Case is ignored on both sides, so "[Main]" matches a search for "main"; no whitespace is
// trimmed.
bool SameText(const std::string& a, const std::string& b) {
    return LowerCase(a) == LowerCase(b);
}

// The new name is on the disk too: after a power cut the folder would still hold the old
// file, or none.
bool RenameOver(const std::string& from, const std::string& to) {
    // The folder is the text up to and including the last "/", so "/etc/a.ini" gives "/etc/". The
    // result is true only when both the rename and the folder sync succeed.
    return ::rename(from.c_str(), to.c_str()) == 0 &&
           platform::SyncFolder(to.substr(0, to.rfind('/') + 1));
}

// A new file beside the target, made without following links; its name, or empty.
std::string CreateBeside(const std::string& path, platform::UniqueFd& fd) {
    // The counter is shared by every call in the process, and the process id separates processes,
    // so each attempt tries a fresh name.
    static std::atomic<unsigned> counter{0};
    // With O_EXCL, open fails with EEXIST when the name is taken. Only that error leads to another
    // try, up to ten; any other error gives up at once.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // The setup's one name for a file on its way in, which the next run clears when a
        // killed run left it (the login file's may hold a password).
        const std::string name = path.substr(0, path.rfind('/') + 1) + ".tavo" +
                                 std::to_string(::getpid()) + "-" + std::to_string(++counter) +
                                 ".tmp";
        fd = platform::UniqueFd(
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.valid()) return name;
        if (errno != EEXIST) return {};
    }
    return {};
}

// The loop is needed because write may store fewer bytes than asked. A zero or negative count ends
// with false. The fsync puts the data on disk before the caller renames the file.
bool WriteAllTo(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

}  // namespace

// loaded_ becomes true even when the name is empty or the file is missing, so writes are still
// taken in memory.
TIniFile2::TIniFile2(std::string fileName) : fileName_(std::move(fileName)) {
    if (!fileName_.empty()) Load();
    loaded_ = true;
}

TIniFile2::~TIniFile2() {
    // The destructor ignores UpdateFile's result. A caller that needs to know whether saving
    // worked calls UpdateFile itself, which clears modified_ so that the destructor does not save
    // again.
    if (loaded_ && modified_ && !fileName_.empty()) UpdateFile();
}

void TIniFile2::Load() {
    // A missing or unreadable file leaves lines_ empty and Compressed false.
    const auto bytes = ReadWholeFile(fileName_);
    if (!bytes) return;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // "zar" is already the start of the block, while "ZAR" is a prefix that is stripped before
    // unpacking. A file shorter than three bytes counts as plain text.
    const bool block = text.substr(0, 3) == "zar";
    const bool marked = text.substr(0, 3) == "ZAR";
    if (!block && !marked) {
        TakeText(text);
        return;
    }
    // Compressed is set for both forms, so Content packs the text again and writes the block from
    // byte 0, without a "ZAR" prefix.
    Compressed = true;
    TMemoryStream source(text.substr(marked ? 3 : 0));
    TMemoryStream unpacked;
    // Whatever unpacked holds after a failure is still loaded as lines, so reads see it;
    // unreadable_ is what stops UpdateFile from saving.
    if (!UnpackStream(source, unpacked, false)) {
        unreadable_ = true;
        WriteLog("tinifile2: " + fileName_ +
                 " lässt sich nicht entpacken, wird nicht überschrieben");
    }
    TakeText(unpacked.View());
}

void TIniFile2::TakeText(std::string_view text) {
    // Everything from the first NUL byte on is ignored.
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    std::size_t start = 0;
    while (start < text.size()) {
        // CR, LF and CR LF each end one line, and a CR directly followed by LF counts once.
        // "a\r\nb\rc" gives "a", "b", "c". A final line break adds no empty line, but "a\r\n\r\nb"
        // gives "a", "", "b".
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines_.emplace_back(text.substr(start));
            break;
        }
        lines_.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

int TIniFile2::FindSection(const std::string& section) {
    // The cache stays valid because WriteString only inserts lines after a found header, never
    // before it. A cached miss (-1) is not reused, so a section added later is found by a new
    // scan.
    if (cachedIndex_ >= 0 && cachedSection_ == section) return cachedIndex_;
    cachedSection_ = section;
    cachedIndex_ = -1;
    const std::string header = "[" + section + "]";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // The first matching header wins, so a later duplicate of the section is never edited.
        if (IsHeaderLine(lines_[i]) && SameText(lines_[i], header)) {
            cachedIndex_ = static_cast<int>(i);
            break;
        }
    }
    return cachedIndex_;
}

void TIniFile2::WriteString(const std::string& section, const std::string& key,
                            const std::string& value) {
    if (!loaded_) return;
    // An empty key is refused with a notice and leaves modified_ unchanged.
    if (key.empty()) {
        ShowNotice("tinifile2.writestring: " + section + ".ident ist leer");
        return;
    }
    const std::string line = key + "=" + value;
    modified_ = true;
    const int header = FindSection(section);
    if (header < 0) {
        // A new section goes at the end, after one blank line unless the list is empty or already
        // ends with a blank line. The cache is pointed at the new header so that the next write to
        // it skips the scan.
        if (!lines_.empty() && !lines_.back().empty()) lines_.emplace_back();
        lines_.push_back("[" + section + "]");
        cachedSection_ = section;
        cachedIndex_ = static_cast<int>(lines_.size()) - 1;
        lines_.push_back(line);
        return;
    }
    const std::string wanted = key + "=";
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < lines_.size(); ++i) {
        if (IsHeaderLine(lines_[i])) {
            // The blank separator line stays between the sections.
            const std::size_t at =
                lines_[i - 1].empty() && i - 1 > static_cast<std::size_t>(header) ? i - 1 : i;
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
            return;
        }
        // Only the first line with the key is replaced; comments and the other lines of the
        // section are left as they are.
        if (SameText(KeyOf(lines_[i]), wanted)) {
            lines_[i] = line;
            return;
        }
    }
    // The section runs to the end of the list, so a missing key is appended there.
    lines_.push_back(line);
}

void TIniFile2::WriteInteger(const std::string& section, const std::string& key,
                             std::int64_t value) {
    WriteString(section, key, IntText(value));
}

std::vector<std::uint8_t> TIniFile2::Content() const {
    std::string text;
    // Every line, the last one included, ends with CR LF, whatever line ends the file had before.
    for (const std::string& line : lines_) text += line + "\r\n";
    if (!Compressed) return {text.begin(), text.end()};
    TMemoryStream source(text);
    TMemoryStream block;
    // A failed pack gives an empty vector, which UpdateFile treats as a failure for a compressed
    // file.
    if (!PackStream(source, block, false, "", NowDateTime())) return {};
    return block.TakeBytes();
}

bool TIniFile2::SaveBytes(const std::vector<std::uint8_t>& bytes) {
    platform::UniqueFd fd;
    // The temporary file lies in the target's folder, so the rename stays within one file system.
    const std::string temporary = CreateBeside(fileName_, fd);
    if (temporary.empty()) return false;
    bool ok = WriteAllTo(fd.get(), bytes);
    fd = platform::UniqueFd();
    std::error_code ec;
    // A replaced file keeps its permissions.
    const auto existing = std::filesystem::status(fileName_, ec);
    if (ok && !ec && std::filesystem::is_regular_file(existing))
        std::filesystem::permissions(temporary, existing.permissions(), ec);
    const auto replace = ReplaceFile ? ReplaceFile : RenameOver;
    // When writing failed, ok is already false and the replacement is never attempted.
    ok = ok && replace(temporary, fileName_);
    // Any failure removes the temporary file, so no stray copy is left beside the target.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

bool TIniFile2::UpdateFile() {
    if (fileName_.empty()) {
        modified_ = false;
        return false;
    }
    const std::uint32_t attributes = platform::FileAttributes(fileName_);
    // An attribute value of kInvalidAttributes, such as for a missing file, does not count as
    // read-only, so a new file can still be created.
    if (attributes != platform::kInvalidAttributes && (attributes & platform::kAttrReadOnly)) {
        AskUserFlags("Die Datei %a ist schreibgeschützt. Nicht gespeichert.|" + fileName_, 0,
                     kFlagOk);
        modified_ = false;  // the changes are given up, not offered again
        return false;
    }
    if (unreadable_) {
        WriteLog("tinifile2: " + fileName_ + " nicht gespeichert, der Inhalt war nicht lesbar");
        modified_ = false;
        return false;
    }
    const std::vector<std::uint8_t> bytes = Content();
    // modified_ is cleared before saving, so a failed save is not attempted again by the
    // destructor.
    modified_ = false;
    // An empty result for a plain file only means there are no lines, and it is saved as an empty
    // file. For a compressed file it means packing failed.
    if ((Compressed && bytes.empty()) || !SaveBytes(bytes)) return false;
    WriteLog("tinifile2.saved: " + fileName_);
    return true;
}

}  // namespace tavo
