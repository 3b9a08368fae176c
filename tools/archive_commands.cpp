#include "tools/archive_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "foundation/dialogs.h"
#include "foundation/file_ops.h"
#include "foundation/folder_ops.h"
#include "foundation/stream.h"
#include "foundation/translate.h"
#include "payload/archive_names.h"
#include "payload/binary_datas.h"
#include "payload/block_head.h"
#include "payload/block_stream.h"
#include "payload/whole_file.h"
#include "tools/block_commands.h"
#include "tools/tavopack_usage.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

int Fail(std::ostream& err, const std::string& command, const std::string& text) {
    err << "tavopack: archive " << command << ": " << text << "\n";
    return 1;
}

// Notices of the block operations become the reason a failed command prints; questions
// are answered like Esc, so nothing is ever replaced without being asked.
class NoticeCollector {
  public:
    NoticeCollector()
        : old_(SetPromptHandler([this](const DialogRequest& request) {
              last_ = request.text;
              return request.EscapeResult();
          })) {}
    ~NoticeCollector() { SetPromptHandler(std::move(old_)); }
    NoticeCollector(const NoticeCollector&) = delete;
    NoticeCollector& operator=(const NoticeCollector&) = delete;

    std::string Reason(const std::string& fallback) const {
        return last_.empty() ? fallback : last_;
    }

  private:
    PromptHandler old_;
    std::string last_;
};

// An empty folder travels as an empty file of this name inside it: the archive has no
// folder entries, and so every setup, an older one too, makes the folder.
constexpr char kKeepFolderFile[] = ".keep";

// The files below folder as relative native paths: a folder's files in name order, then
// its subfolders in name order; an empty folder gives its keep file (not made in the tree,
// packed empty). Anything that is neither a file nor a folder is an error, so that no file of the
// tree is left out unnoticed.
bool CollectFiles(const fs::path& root, const std::string& relative,
                  std::vector<std::string>& files, std::string& problem) {
    std::error_code ec;
    std::vector<std::string> names, folders;
    for (const auto& item : fs::directory_iterator(root / relative, ec)) {
        const std::string name = item.path().filename().string();
        const std::string path = relative.empty() ? name : relative + "/" + name;
        const auto status = item.symlink_status(ec);
        if (fs::is_directory(status)) {
            folders.push_back(path);
        } else if (item.is_regular_file(ec)) {
            names.push_back(path);
        } else {
            problem = "Keine Datei und kein Verzeichnis: " + (root / path).string();
            return false;
        }
    }
    if (ec) {
        problem = "Das Verzeichnis " + (root / relative).string() + " kann nicht gelesen werden.";
        return false;
    }
    if (names.empty() && folders.empty() && !relative.empty())
        names.push_back(relative + "/" + kKeepFolderFile);
    std::sort(names.begin(), names.end());
    std::sort(folders.begin(), folders.end());
    files.insert(files.end(), names.begin(), names.end());
    for (const auto& folder : folders)
        if (!CollectFiles(root, folder, files, problem)) return false;
    return true;
}

// The file's permission bits go into the reserved word of its block, which the checksum
// does not cover; the stream is left behind the block.
// A keep file takes its folder's read and write bits.
bool RecordMode(TStream& out, std::int64_t start, const std::string& file, bool keep) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    const std::uint16_t word = EntryModeWord(keep ? st.st_mode & 0666 : st.st_mode);
    const std::uint8_t raw[2] = {static_cast<std::uint8_t>(word),
                                 static_cast<std::uint8_t>(word >> 8)};
    const std::int64_t end = out.Position();
    return out.Seek(start + 24) && out.WriteAll(raw, 2) && out.Seek(end);
}

// The archive is written beside OUT and put in its place when complete.
class PendingFile {
  public:
    explicit PendingFile(std::string target)
        : target_(std::move(target)), temp_(target_ + ".tavopack~") {
        stream_ = TFileStream::Open(temp_, TFileStream::Mode::Create);
    }
    ~PendingFile() {
        if (!done_) std::remove(temp_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    TFileStream* Stream() { return stream_.get(); }
    bool Commit() {
        if (!stream_ || !stream_->Sync()) return false;
        stream_.reset();
        done_ = std::rename(temp_.c_str(), target_.c_str()) == 0;
        return done_;
    }

  private:
    std::string target_, temp_;
    std::unique_ptr<TFileStream> stream_;
    bool done_ = false;
};

int Create(const std::vector<std::string>& args, std::ostream& err) {
    if (args.size() != 2) return -1;
    const std::string dir = NormalizeFolder(args[0]);
    if (!FolderExists(dir)) return Fail(err, "create", "Verzeichnis fehlt: " + dir);
    std::vector<std::string> files;
    std::string problem;
    if (!CollectFiles(fs::path(dir), "", files, problem)) return Fail(err, "create", problem);
    PendingFile out(args[1]);
    if (!out.Stream())
        return Fail(err, "create", "Die Datei " + args[1] + " kann nicht geschrieben werden.");
    const NoticeCollector notices;
    for (const auto& file : files) {
        const auto name = EntryNameOf(file);
        if (!name) return Fail(err, "create", "Ungültiger Dateiname im Archiv: " + file);
        // A keep file that is not in the tree stands for its empty folder.
        const bool keep = file.ends_with(std::string("/") + kKeepFolderFile) &&
                          !fs::exists(fs::symlink_status(dir + file));
        auto bytes = keep ? std::vector<std::uint8_t>() : ReadWholeFile(dir + file);
        if (!bytes)
            return Fail(err, "create", "Die Datei " + dir + file + " kann nicht gelesen werden.");
        TMemoryStream source(std::move(*bytes));
        const std::int64_t start = out.Stream()->Position();
        const std::string origin = keep ? FolderOfPath(dir + file) : dir + file;
        if (!PackStream(source, *out.Stream(), true, *name, FileTimeOf(origin, true)) ||
            !RecordMode(*out.Stream(), start, origin, keep))
            return Fail(err, "create",
                        notices.Reason("Der Datenblock kann nicht erstellt werden.") + ": " + file);
    }
    if (!out.Commit())
        return Fail(err, "create", "Die Datei " + args[1] + " kann nicht geschrieben werden.");
    return 0;
}

int List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) return -1;
    auto file = TFileStream::Open(args[0], TFileStream::Mode::Read);
    if (!file) return Fail(err, "list", "Die Datei " + args[0] + " kann nicht gelesen werden.");
    const NoticeCollector notices;
    const std::int64_t size = file->Size();
    while (file->Position() < size) {
        const std::int64_t start = file->Position();
        tmyHeadintern head;
        if (!ReadHead(*file, head) || head.version != 1 || start + head.blockLength > size)
            return Fail(err, "list",
                        "Fehler beim Entpacken (Kopf) bei Byte " + std::to_string(start));
        const auto path = NativeEntryPath(head.name);
        if (!path) return Fail(err, "list", "Ungültiger Dateiname im Archiv: " + head.name);
        out << head.unpackedLength << '\t' << head.blockLength << '\t' << *path << '\n';
        file->Seek(start + head.blockLength);
    }
    return 0;
}

int Extract(const std::vector<std::string>& args, std::ostream& err) {
    if (args.size() != 2) return -1;
    auto file = TFileStream::Open(args[0], TFileStream::Mode::Read);
    if (!file) return Fail(err, "extract", "Die Datei " + args[0] + " kann nicht gelesen werden.");
    const std::string dir = NormalizeFolder(args[1]);
    if (!ForceFolder(dir)) return Fail(err, "extract", "Kann Verzeichnis nicht anlegen: " + dir);
    const NoticeCollector notices;
    TBinaryDatas archive;
    archive.SetDataStream(std::move(file));
    archive.SetOnError([&err](TBinaryDatas&, const std::string& text) {
        Fail(err, "extract", TranslateText(text));
    });
    return archive.ExtractAll(dir) ? 0 : 1;
}

}  // namespace

std::string ArchiveUsage() {
    return "       tavopack archive create DIR OUT\n"
           "       tavopack archive list IN\n"
           "       tavopack archive extract IN DIR\n";
}

int RunArchiveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int result = -1;
    if (!args.empty()) {
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (args[0] == "create") result = Create(rest, err);
        if (args[0] == "list") result = List(rest, out, err);
        if (args[0] == "extract") result = Extract(rest, err);
    }
    if (result >= 0) return result;
    err << TavopackUsage();
    return 2;
}

}  // namespace tavo
