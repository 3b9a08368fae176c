// The file archive: every entry below the target folder, the overwrite question with its
// remembered answers, the reports, and names that must not leave the target.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/dates.h"
#include "foundation/file_ops.h"
#include "foundation/number_text.h"
#include "foundation/process_messages.h"
#include "payload/archive_names.h"
#include "payload/binary_datas.h"
#include "payload/block_head.h"
#include "payload/block_stream.h"
#include "tests/payload/block_test_support.h"
#include "tests/payload/lzh_samples.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// One archive entry to pack: name uses "\" between folders as the archive stores it, and content
// is the raw bytes to compress.
struct Entry {
    std::string name;  // as stored, with "\"
    std::string content;
};

// Packs every entry into one memory stream, one block after another in the given order, so block k
// of the result holds entries[k]; a failed pack is flagged with the entry's name.
std::vector<std::uint8_t> MakeArchive(const std::vector<Entry>& entries) {
    TMemoryStream out;
    for (const auto& e : entries) {
        TMemoryStream source(e.content);
        EXPECT_TRUE(PackStream(source, out, true, e.name, 1000.0)) << e.name;
    }
    return out.Bytes();
}

// Where the n-th block of an archive starts.
std::size_t BlockStart(const std::vector<std::uint8_t>& bytes, int n) {
    // Walks the blocks by adding each block's 4-byte little-endian length, read at offset 8 of its
    // head; n = 0 gives 0, and blocks of 100 and 250 bytes give 350 for n = 2. n must not exceed
    // the number of blocks.
    std::size_t at = 0;
    // GetLe reads from a string, so the bytes are copied into one.
    const std::string view(bytes.begin(), bytes.end());
    for (int k = 0; k < n; ++k) at += test::GetLe(view, at + 8, 4);
    return at;
}

// The files in a folder, temporary ones included.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    // With the error_code overload, a missing folder yields an empty list instead of throwing.
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec))
        names.push_back(item.path().filename().string());
    // Directory order is unspecified; sorting makes the comparisons with expected lists stable.
    std::sort(names.begin(), names.end());
    return names;
}

// The answer numbers in the prompts below index this list: 0 overwrite, 1 overwrite all, 2 skip, 3
// skip all, 4 cancel.
const std::vector<std::string> kOverwriteButtons = {
    "Überschreiben", "Alle Überschreiben", "Überspringen", "Alle Überspringen", "Abbrechen"};

class ArchiveTest : public test::BlockTest {
  protected:
    // The "." thousands separator is what makes the prompts read "12.345 Byte"; target_ ends in
    // "/" so At can simply append a relative path.
    void SetUp() override {
        BlockTest::SetUp();
        Separators.thousands = ".";
        target_ = root_.At("ziel") + "/";
    }

    // Records both events.
    void Listen() {
        // Both handlers check that the sender is archive_, so Listen serves only the fixture's
        // archive; tests with a local TBinaryDatas set their own handlers.
        archive_.SetOnFileSaved([this](TBinaryDatas& sender, const std::string& path) {
            EXPECT_EQ(&sender, &archive_);
            saved_.push_back(path);
        });
        archive_.SetOnError([this](TBinaryDatas& sender, const std::string& text) {
            EXPECT_EQ(&sender, &archive_);
            reports_.push_back(text);
        });
    }

    std::string At(const std::string& relative) const { return target_ + relative; }
    void Put(const std::string& relative, const std::string& content) {
        // Parent folders are made first so that nested relative paths such as "sub/x" can be
        // written.
        fs::create_directories(fs::path(At(relative)).parent_path());
        test::WriteFile(At(relative), content);
    }

    // Absolute path of the extraction folder, with a trailing "/".
    std::string target_;
    TBinaryDatas archive_;
    // Paths announced by the file-saved event and texts from the error event, in the order they
    // arrived.
    std::vector<std::string> saved_, reports_;
};

// An empty archive is a success that creates not even the target folder and leaves the progress
// bar where it was.
TEST_F(ArchiveTest, AnEmptyArchiveExtractsNothingAndSucceeds) {
    TLaufbalken bar;
    bar.SetPosition(0.5);
    archive_.SetLaufbalken(&bar);
    Listen();
    EXPECT_EQ(archive_.Size(), 0);
    EXPECT_TRUE(archive_.ExtractAll(target_));
    EXPECT_FALSE(fs::exists(target_));
    EXPECT_TRUE(saved_.empty());
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(bar.Position(), 0.5);  // not even touched
}

TEST_F(ArchiveTest, WritesEveryEntryBelowTheTargetInArchiveOrder) {
    const std::string big = test::SampleMixed(200'000);
    // Covers a plain name, an empty file, nested folders with a non-ASCII name, a 200,000-byte
    // entry, and a name already using "/".
    archive_.SetData(MakeArchive({{"COPYING", "Lizenz"},
                                  {"data\\mysql\\func.MYD", ""},
                                  {"share\\german\\Größe.sys", big},
                                  {"bin/mysqld", "server"}}));
    TLaufbalken bar;
    bar.SetPosition(0.7);  // left from an earlier run
    std::vector<double> progress;
    bar.SetOnChange([&](double fraction) { progress.push_back(fraction); });
    archive_.SetLaufbalken(&bar);
    int messageRuns = 0;
    // The previous hook is kept and put back right after extraction, so only this run's calls are
    // counted.
    const auto oldHook = SetProcessMessagesHook([&] { ++messageRuns; });
    Listen();

    // A margin below the current time, so the strict comparison at the end does not depend on
    // clock resolution.
    const double before = NowDateTime() - 1.0 / 24;
    EXPECT_TRUE(archive_.ExtractAll(target_));
    SetProcessMessagesHook(oldHook);

    EXPECT_EQ(saved_, (std::vector<std::string>{At("COPYING"), At("data/mysql/func.MYD"),
                                                At("share/german/Größe.sys"), At("bin/mysqld")}));
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(test::ReadFile(At("COPYING")), "Lizenz");
    EXPECT_TRUE(FileExistsW(At("data/mysql/func.MYD")));
    EXPECT_EQ(FileSizeOf(At("data/mysql/func.MYD")), 0);
    EXPECT_EQ(test::ReadFile(At("share/german/Größe.sys")), big);
    EXPECT_EQ(test::ReadFile(At("bin/mysqld")), "server");
    EXPECT_GE(messageRuns, 4);  // once per entry, and while waiting for a worker
    // Files carry the time of writing, not the time stamp of their block (1902).
    EXPECT_GT(FileTimeOf(At("COPYING"), true), before);
    // Four entries give five changes: the reset from 0.7 to 0, then one rise per entry, ending at
    // 1.0.
    ASSERT_EQ(progress.size(), 5u);  // back to 0, then once per entry
    EXPECT_EQ(progress.front(), 0.0);
    for (std::size_t k = 1; k < progress.size(); ++k) EXPECT_GT(progress[k], progress[k - 1]);
    EXPECT_EQ(bar.Position(), 1.0);
    // The data stream is rewound after extraction, so the archive can be read again.
    EXPECT_EQ(archive_.Data().Position(), 0);
}

// The archive sits after the 8-byte "PROGRAMM" prefix and before a trailer; only the region of
// exactly bytes.size() bytes is treated as the archive.
TEST_F(ArchiveTest, ExtractsFromAFileRegionAndKeepsItsStoredForm) {
    const auto bytes = MakeArchive({{"a", "eins"}, {"b\\c", "zwei"}});
    std::string file = "PROGRAMM";
    file.append(bytes.begin(), bytes.end());
    file += "TRAILER";
    test::WriteFile(root_.At("setup"), file);
    archive_.SetDataStream(
        TFileStream::OpenRegion(root_.At("setup"), 8, static_cast<std::int64_t>(bytes.size())));
    EXPECT_EQ(archive_.Size(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_TRUE(archive_.ExtractAll(target_));
    EXPECT_EQ(test::ReadFile(At("a")), "eins");
    EXPECT_EQ(test::ReadFile(At("b/c")), "zwei");

    // WriteData writes the archive bytes prefixed with their 4-byte little-endian length; ReadData
    // in a fresh object restores the same bytes even though they came from a file region.
    TMemoryStream description;
    ASSERT_TRUE(archive_.WriteData(description));
    TBinaryDatas copy;
    description.Seek(0);
    ASSERT_TRUE(copy.ReadData(description));
    // The cast relies on ReadData leaving the copy's data in a memory stream.
    EXPECT_EQ(test::Bytes(static_cast<TMemoryStream&>(copy.Data())),
              std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(test::GetLe(test::Bytes(description), 0, 4), bytes.size());
}

// Three new entries over three existing files; each case answers the questions it gets.
TEST_F(ArchiveTest, AsksBeforeReplacingAndRemembersTheAllAnswers) {
    // answer is an index into kOverwriteButtons, or kAnswerClose for a closed dialog.
    struct Question {
        const char* file;
        int answer;
    };
    // Only the listed questions may be asked; a remembered "all" answer suppresses the rest. For
    // "skip, then overwrite all": x gets 2 and stays old, y gets 1 and is replaced, z is replaced
    // without a question, so the state is "ANN" and only "skip x" is reported.
    const struct {
        const char* label;
        std::vector<Question> questions;
        const char* state;                 // afterwards x, y, z: N new, A old
        std::vector<std::string> reports;  // "skip f" or "cancel f"
        bool result;
    } cases[] = {
        {"one by one", {{"x", 0}, {"y", 2}, {"z", 0}}, "NAN", {"skip y"}, true},
        {"overwrite all", {{"x", 1}}, "NNN", {}, true},
        {"overwrite, then all", {{"x", 0}, {"y", 1}}, "NNN", {}, true},
        {"skip all", {{"x", 3}}, "AAA", {"skip x", "skip y", "skip z"}, true},
        {"skip, then overwrite all", {{"x", 2}, {"y", 1}}, "ANN", {"skip x"}, true},
        {"cancel", {{"x", 0}, {"y", 4}}, "NAA", {"cancel y"}, false},
        {"closed", {{"x", test::kAnswerClose}}, "AAA", {"cancel x"}, false},
    };
    // The sizes are chosen so the prompt shows grouping: 12345 becomes "12.345" and 1234 becomes
    // "1.234".
    const std::string fresh(12345, 'n');
    const std::string old(1234, 'a');
    // Each case starts from three old files and a new TBinaryDatas, so no remembered answer
    // carries over from the previous case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(target_);
        for (const char* name : {"x", "y", "z"}) Put(std::string("sub/") + name, old);
        TBinaryDatas archive;
        archive.SetData(MakeArchive({{"sub\\x", fresh}, {"sub\\y", fresh}, {"sub\\z", fresh}}));
        std::vector<std::string> reports;
        archive.SetOnError([&](TBinaryDatas&, const std::string& t) { reports.push_back(t); });
        {
            // The scripted prompts live only for this case's extraction.
            test::ScriptedPrompts prompts;
            for (const auto& q : c.questions) {
                test::ExpectedPrompt p("Die Datei " + At("sub/") + q.file +
                                           "\r\n(1.234 Byte) existiert bereits.\r\n"
                                           "(neue Datei: 12.345 Byte)",
                                       q.answer);
                p.kind = kKindWarning;
                p.buttons = kOverwriteButtons;
                p.picture = bi_save;
                prompts.Expect(p);
            }
            EXPECT_EQ(archive.ExtractAll(target_), c.result);
        }
        std::string state;
        for (const char* name : {"x", "y", "z"})
            state += test::ReadFile(At(std::string("sub/") + name)) == fresh ? 'N' : 'A';
        EXPECT_EQ(state, c.state);
        std::vector<std::string> expected;
        for (const auto& r : c.reports) {
            // The text after the space is the file letter, turned into its full path below the
            // target.
            const std::string path = At("sub/" + r.substr(r.find(' ') + 1));
            // Reports carry a "%a" placeholder followed by "|" and the path, not the path filled
            // in.
            expected.push_back(r.rfind("skip", 0) == 0
                                   ? "Datei übersprungen: %a|" + path
                                   : "Die Datei %a existiert bereits. Benutzer hat abgebrochen.|" +
                                         path);
        }
        EXPECT_EQ(reports, expected);
    }
}

// Many entries decoded by workers at once still reach the disk, the reports and the user in
// archive order: a question waits until everything before it is in place.
TEST_F(ArchiveTest, WorkersKeepTheArchiveOrderOfFilesReportsAndQuestions) {
    // 40 entries spread over three folders; sizes vary as 500 + (k * 7919) % 60000, e.g. 8419
    // bytes for k = 1 and 16338 for k = 2.
    std::vector<Entry> entries;
    for (int k = 0; k < 40; ++k)
        entries.push_back({"teil" + std::to_string(k % 3) + "\\datei" + std::to_string(k),
                           test::SampleMixed(static_cast<std::size_t>(500 + (k * 7919) % 60'000))});
    // Only entry 20 (20 % 3 = 2, so teil2) meets an existing 3-byte file and triggers the one
    // question.
    Put("teil2/datei20", "alt");
    const std::string archiveFile = root_.At("archiv.bin");
    {
        const auto bytes = MakeArchive(entries);
        test::WriteFile(archiveFile, std::string(bytes.begin(), bytes.end()));
    }
    archive_.SetDataStream(TFileStream::Open(archiveFile, TFileStream::Mode::Read));
    std::vector<std::size_t> askedAtSave;
    // Records how many prompts had been asked when each file was announced: entries 0 to 19 must
    // see 0 and entries 20 on must see 1, so the question comes after all earlier files and before
    // entry 20's file.
    archive_.SetOnFileSaved([&](TBinaryDatas&, const std::string& path) {
        saved_.push_back(path);
        askedAtSave.push_back(prompts_.Asked().size());
    });
    // The new size depends on the sample, so it is grouped the same way: entry 20 has 500 + 158380
    // % 60000 = 38880 bytes, shown as "38.880".
    test::ExpectedPrompt question(
        "Die Datei " + At("teil2/datei20") + "\r\n(3 Byte) existiert bereits.\r\n(neue Datei: " +
            GroupedInt(static_cast<std::int64_t>(entries[20].content.size()), true) + " Byte)",
        0);
    question.kind = kKindWarning;
    question.buttons = kOverwriteButtons;
    question.picture = bi_save;
    prompts_.Expect(question);

    EXPECT_TRUE(archive_.ExtractAll(target_));

    ASSERT_EQ(saved_.size(), entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        EXPECT_EQ(askedAtSave[k], k < 20 ? 0u : 1u) << k;
        const std::string path = At("teil" + std::to_string(k % 3) + "/datei" + std::to_string(k));
        EXPECT_EQ(saved_[k], path);
        EXPECT_EQ(test::ReadFile(path), entries[k].content) << path;
    }
    // No name containing ".tavo" may remain, so temporary files must all have been renamed or
    // removed.
    for (const char* folder : {"teil0", "teil1", "teil2"})
        for (const std::string& name : Listing(At(folder)))
            EXPECT_EQ(name.find(".tavo"), std::string::npos) << name;
}

// Entries passed over are neither written nor asked about, existing or not, and are told in
// archive order among the files saved by the workers.
TEST_F(ArchiveTest, PassedOverEntriesStayAsTheyAreAndAreToldInArchiveOrder) {
    std::vector<Entry> entries;
    // Even k go to "bin" and odd k to "data", alternating in archive order.
    for (int k = 0; k < 30; ++k)
        entries.push_back({std::string(k % 2 ? "data" : "bin") + "\\datei" + std::to_string(k),
                           test::SampleMixed(static_cast<std::size_t>(800 + (k * 7919) % 40'000))});
    archive_.SetData(MakeArchive(entries));
    // This file would normally cause an overwrite question; as part of a passed-over entry it must
    // not.
    Put("data/datei1", "alte Daten");
    std::vector<std::string> told;
    archive_.SetOnFileSaved([&](TBinaryDatas&, const std::string& path) { told.push_back(path); });
    archive_.SetOnError([&](TBinaryDatas&, const std::string& text) { reports_.push_back(text); });
    // The first callback decides per full native path; every entry below data/ is skipped, and the
    // second callback is told about each one.
    archive_.SetPassOver(
        [&](const std::string& path) { return path.rfind(At("data/"), 0) == 0; },
        [&](TBinaryDatas&, const std::string& path) { told.push_back("(kept) " + path); });

    EXPECT_TRUE(archive_.ExtractAll(target_));  // no question: the prompts expect none

    ASSERT_EQ(told.size(), entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::string path =
            At(std::string(k % 2 ? "data" : "bin") + "/datei" + std::to_string(k));
        // Saved and passed-over entries interleave in one list, so both kinds must be told in
        // archive order.
        EXPECT_EQ(told[k], (k % 2 ? "(kept) " : "") + path);
        if (k % 2 == 0) EXPECT_EQ(test::ReadFile(path), entries[k].content) << path;
    }
    // The data folder exists only because of Put; passed-over entries added nothing to it.
    EXPECT_EQ(Listing(At("data")), std::vector<std::string>{"datei1"});
    EXPECT_EQ(test::ReadFile(At("data/datei1")), "alte Daten");
    EXPECT_TRUE(reports_.empty());
}

// A damaged entry among many ends the extraction there: what workers had already decoded
// after it never takes a name, and no temporary file is left.
TEST_F(ArchiveTest, ADamagedEntryAmongManyLeavesNothingAfterIt) {
    std::vector<Entry> entries;
    // Twelve equal entries, so several may be in a worker's hands when block 3 fails.
    for (int k = 0; k < 12; ++k)
        entries.push_back({"f" + std::to_string(k), test::SampleMixed(3000)});
    auto bytes = MakeArchive(entries);
    // Flips one bit at offset 28 of block 3's head, which the later test describes as breaking the
    // checksum.
    bytes[BlockStart(bytes, 3) + 28] ^= 0x01;
    archive_.SetData(bytes);
    Listen();
    EXPECT_FALSE(archive_.ExtractAll(target_));
    // Only the entries before the damaged one keep names; nothing from f3 on, not even a temporary
    // file.
    EXPECT_EQ(Listing(target_), (std::vector<std::string>{"f0", "f1", "f2"}));
    EXPECT_EQ(reports_, std::vector<std::string>{"Fehler beim Entpacken (Datei) " + At("f3")});
}

// What a killed run left beside its files is cleared by the next one; links and the files of
// processes that still run stay.
TEST_F(ArchiveTest, ClearsTheTemporaryFilesOfAKilledRun) {
    // A child that exits at once gives a process id whose process has ended; the parent's id is
    // one that is still running.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), alive = std::to_string(::getppid());
    // Only this name, the ended process's id followed by "-7.tmp", is expected to go.
    Put("sub/.tavo" + dead + "-7.tmp", "rest");
    Put("sub/.tavo" + alive + "-7.tmp", "läuft noch");
    // An extra character after the id keeps the name from matching the temporary pattern.
    Put("sub/.tavo" + dead + "x-7.tmp", "fremd");
    // The "elsewhere" folder holds no entry of the archive, so its contents are not cleared.
    Put("elsewhere/.tavo" + dead + "-9.tmp", "nicht im Archiv");
    // A link named like a leftover must stay, and so must the file it points to.
    ASSERT_EQ(::symlink(At("elsewhere/.tavo" + dead + "-9.tmp").c_str(),
                        At("sub/.tavo" + dead + "-8.tmp").c_str()),
              0);
    archive_.SetData(MakeArchive({{"sub\\neu", "x"}}));
    EXPECT_TRUE(archive_.ExtractAll(target_));
    std::vector<std::string> kept = {".tavo" + alive + "-7.tmp", ".tavo" + dead + "-8.tmp",
                                     ".tavo" + dead + "x-7.tmp", "neu"};
    std::sort(kept.begin(), kept.end());  // the order of the names depends on the numbers
    EXPECT_EQ(Listing(At("sub")), kept);
    EXPECT_TRUE(fs::exists(At("elsewhere/.tavo" + dead + "-9.tmp")));
}

// Failures that end the extraction: reported through OnError when it is set, else shown.
TEST_F(ArchiveTest, ACorruptEntryStopsAndKeepsTheFilesBefore) {
    // Block 1 is damaged; the loop runs once with an error handler and once without, where the
    // user is shown a notice instead.
    auto bytes = MakeArchive({{"a", "eins"}, {"b\\kaputt", "zwei"}, {"c", "drei"}});
    bytes[BlockStart(bytes, 1) + 28] ^= 0x01;  // checksum no longer matches
    for (const bool handler : {true, false}) {
        SCOPED_TRACE(handler ? "OnError" : "notice");
        fs::remove_all(target_);
        TBinaryDatas archive;
        archive.SetData(bytes);
        std::vector<std::string> reports;
        if (handler)
            archive.SetOnError([&](TBinaryDatas&, const std::string& t) { reports.push_back(t); });
        else {
            // The notice gets a "TPacks." prefix and the path filled in, while the handler
            // receives the text without the prefix.
            test::ExpectedPrompt notice("TPacks.Fehler beim Entpacken (Datei) " + At("b/kaputt"));
            notice.picture = bi_save;
            prompts_.Expect(notice);
        }
        EXPECT_FALSE(archive.ExtractAll(target_));
        EXPECT_EQ(reports, handler ? std::vector<std::string>{"Fehler beim Entpacken (Datei) " +
                                                              At("b/kaputt")}
                                   : std::vector<std::string>{});
        EXPECT_EQ(test::ReadFile(At("a")), "eins");
        EXPECT_FALSE(fs::exists(At("b/kaputt")));
        // The folder made for the damaged entry exists but is left empty.
        EXPECT_EQ(Listing(At("b")), std::vector<std::string>{});  // no temporary file either
        EXPECT_FALSE(fs::exists(At("c")));
        EXPECT_EQ(archive.Data().Position(), 0);
    }
}

TEST_F(ArchiveTest, AnArchiveCutInsideItsLastEntryFailsAtThatEntry) {
    // Removing 40 bytes leaves the second block's stored length reaching past the end, which is
    // reported as a head error before anything of that entry is written.
    auto bytes = MakeArchive({{"a", "eins"}, {"b", test::SampleMixed(50'000)}});
    bytes.resize(bytes.size() - 40);
    archive_.SetData(bytes);
    Listen();
    EXPECT_FALSE(archive_.ExtractAll(target_));
    // The entry's length reaches past the archive's end.
    EXPECT_EQ(reports_, std::vector<std::string>{"Fehler beim Entpacken (Kopf)"});
    EXPECT_EQ(saved_, std::vector<std::string>{At("a")});
    EXPECT_EQ(Listing(target_), std::vector<std::string>{"a"});
}

TEST_F(ArchiveTest, AnEntryMustEndInsideTheArchive) {
    // total is the size of the whole archive, used to make a block claim everything or more.
    const auto good = MakeArchive({{"a", test::SampleMixed(20'000)}, {"b", "zwei"}, {"c", ""}});
    const auto total = static_cast<std::uint32_t>(good.size());
    const struct {
        const char* label;
        int block;
        std::uint32_t length;
    } cases[] = {
        {"first entry to the end", 0, total},
        {"first entry past the end", 0, total + 100},
        {"empty last entry to beyond", 2, 1000},
        {"entry shorter than its head", 1, 20},
    };
    // Each case overwrites one block's stored length; that block is refused with a head error and
    // only the blocks before it are saved, so saved.size() equals the block index.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(target_);
        auto bytes = good;
        const std::size_t at = BlockStart(bytes, c.block) + 8;
        // Writes c.length as 4 little-endian bytes at offset 8 of the chosen block's head.
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(c.length >> (8 * k));
        TBinaryDatas archive;
        archive.SetData(bytes);
        std::vector<std::string> reports, saved;
        archive.SetOnError([&](TBinaryDatas&, const std::string& t) { reports.push_back(t); });
        archive.SetOnFileSaved([&](TBinaryDatas&, const std::string& p) { saved.push_back(p); });
        EXPECT_FALSE(archive.ExtractAll(target_));
        EXPECT_EQ(reports, std::vector<std::string>{"Fehler beim Entpacken (Kopf)"});
        EXPECT_FALSE(fs::exists(At(c.block == 0 ? "a" : c.block == 1 ? "b" : "c")));
        EXPECT_EQ(saved.size(), static_cast<std::size_t>(c.block));
    }
}

// A block length short of its bit stream would put the next head inside this entry's bits:
// the entry is refused whole, before anything claims it.
TEST_F(ArchiveTest, ABlockLengthShortOfItsBitStreamSavesNothing) {
    // Noise compresses poorly, so block 0 carries a long bit stream to cut into.
    const auto good = MakeArchive({{"a", test::SampleNoise(4000)}, {"b", "zwei"}});
    for (const std::uint32_t shortBy : {8u, 64u, 400u}) {
        SCOPED_TRACE(shortBy);
        fs::remove_all(target_);
        auto bytes = good;
        const std::uint32_t length =
            static_cast<std::uint32_t>(BlockStart(bytes, 1) - BlockStart(bytes, 0)) - shortBy;
        for (int k = 0; k < 4; ++k) bytes[8 + k] = static_cast<std::uint8_t>(length >> (8 * k));
        TBinaryDatas archive;
        archive.SetData(bytes);
        std::vector<std::string> reports, saved;
        archive.SetOnError([&](TBinaryDatas&, const std::string& t) { reports.push_back(t); });
        archive.SetOnFileSaved([&](TBinaryDatas&, const std::string& p) { saved.push_back(p); });
        EXPECT_FALSE(archive.ExtractAll(target_));
        EXPECT_EQ(reports, std::vector<std::string>{"Fehler beim Entpacken (Kopf)"});
        EXPECT_EQ(saved, std::vector<std::string>{});
        // Refused before any output is opened: no file and no temporary file.
        EXPECT_EQ(Listing(target_), std::vector<std::string>{});  // no temporary file either
    }
}

// Octal text makes a failing comparison print modes like "700".
std::string Octal(unsigned mode) {
    std::ostringstream text;
    text << std::oct << mode;
    return text.str();
}

// Folders made for an entry only its owner may read are its owner's alone; others follow the
// umask, and a folder that was there keeps its mode.
TEST_F(ArchiveTest, FoldersMadeForPrivateEntriesAreTheOwnersAlone) {
    // With umask 022 new folders made normally get 0755; the old mask is restored right after
    // extraction.
    const mode_t oldMask = ::umask(022);
    fs::create_directories(At("da"));
    ::chmod(At("da").c_str(), 0755);
    auto bytes = MakeArchive({{"privat\\tief\\geheim", "g"},
                              {"offen\\frei", "f"},
                              {"da\\geheim", "g"},
                              {"da\\neu\\geheim", "g"}});
    // Per-entry modes are patched into bytes 24 and 25 of each block's head, low byte first, in
    // the form EntryModeWord gives.
    const unsigned modes[] = {0600, 0644, 0600, 0600};
    for (int k = 0; k < 4; ++k) {
        const std::uint16_t word = EntryModeWord(modes[k]);
        bytes[BlockStart(bytes, k) + 24] = static_cast<std::uint8_t>(word);
        bytes[BlockStart(bytes, k) + 25] = static_cast<std::uint8_t>(word >> 8);
    }
    archive_.SetData(bytes);
    Listen();
    EXPECT_TRUE(archive_.ExtractAll(target_));
    ::umask(oldMask);
    EXPECT_TRUE(reports_.empty());
    // Folders created for a 0600 entry get 0700; "offen" follows the umask with 0755; "da" existed
    // and keeps 0755, while "da/neu" is new and gets 0700.
    const struct {
        const char* path;
        unsigned mode;
    } expected[] = {
        {"privat", 0700}, {"privat/tief", 0700}, {"privat/tief/geheim", 0600},
        {"offen", 0755},  {"offen/frei", 0644},  {"da", 0755},
        {"da/neu", 0700}, {"da/geheim", 0600},   {"da/neu/geheim", 0600},
    };
    for (const auto& e : expected) {
        struct stat st {};
        ASSERT_EQ(::lstat(At(e.path).c_str(), &st), 0) << e.path;
        EXPECT_EQ(Octal(st.st_mode & 07777), Octal(e.mode)) << e.path;
    }
}

// Returns the number after a field of /proc/self/status, in kB; atol skips the spaces and stops at
// " kB". -1 if the field is missing.
long StatusKilobytes(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

TEST_F(ArchiveTest, ALargeEntryIsStreamedToDiskInBoundedMemory) {
    // 200 MB of zeros, packed from a sparse file, so that the test itself holds little.
    constexpr std::int64_t kSize = 200LL << 20;
    const std::string plain = root_.At("gross.bin");
    {
        const auto file = TFileStream::Open(plain, TFileStream::Mode::Create);
        // Setting the size yields a file of zeros without writing them.
        ASSERT_TRUE(file && file->SetSize(kSize));
    }
    const std::string archiveFile = root_.At("gross.arc");
    {
        const auto source = TFileStream::Open(plain, TFileStream::Mode::Read);
        const auto out = TFileStream::Open(archiveFile, TFileStream::Mode::Create);
        ASSERT_TRUE(source && out && PackStream(*source, *out, false, "gross.bin", 0));
    }
    // Only the packed archive remains as the source.
    fs::remove(plain);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The measurement runs in a child so that memory used by the test process does not count; the
    // result comes back through the pipe.
    const pid_t child = ::fork();
    if (child == 0) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak counts from here
        const long start = StatusKilobytes("VmRSS:");
        TBinaryDatas archive;
        archive.SetDataStream(TFileStream::Open(archiveFile, TFileStream::Mode::Read));
        // Peak resident size minus the size at start, in kB; -1 if extraction failed.
        const long growth = archive.ExtractAll(target_) ? StatusKilobytes("VmHWM:") - start : -1;
        [[maybe_unused]] const auto n = ::write(fds[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(fds[1]);
    long growth = -1;
    EXPECT_EQ(::read(fds[0], &growth, sizeof growth), static_cast<ssize_t>(sizeof growth));
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_GE(growth, 0) << "the extraction failed";
    // 8 * 1024 kB is 8 MB of growth, against 200 MB of output.
    EXPECT_LE(growth, 8 * 1024) << "KB above the start";
    EXPECT_EQ(fs::file_size(At("gross.bin")), static_cast<std::uintmax_t>(kSize));
    EXPECT_EQ(Listing(target_), std::vector<std::string>{"gross.bin"});
}

TEST_F(ArchiveTest, NamesNearTheFileNameLimitExtract) {
    // 250 bytes, close to the 255-byte name limit common on Linux file systems.
    const std::string name(250, 'n');
    archive_.SetData(MakeArchive({{"tief\\" + name, "lang"}, {name, std::string(70'000, 'x')}}));
    Listen();
    EXPECT_TRUE(archive_.ExtractAll(target_));
    EXPECT_EQ(test::ReadFile(At("tief/" + name)), "lang");
    EXPECT_EQ(test::ReadFile(At(name)), std::string(70'000, 'x'));
    // Only the two final names remain: no temporary file beside them.
    EXPECT_EQ(Listing(target_), (std::vector<std::string>{name, "tief"}));
}

TEST_F(ArchiveTest, AHeadThatIsNoBlockStopsTheExtraction) {
    // Each tail is appended after one valid block, so entry "a" is written before the bad head is
    // met.
    const auto good = MakeArchive({{"a", "eins"}});
    const struct {
        const char* label;
        std::string tail;
    } cases[] = {
        {"garbage", "Q"},
        // A legacy block has no length of its own: the next entry could not be found.
        {"legacy block", std::string("\xFE\0\0\0\0\0\0\0\0", 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(target_);
        auto bytes = good;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        TBinaryDatas archive;
        archive.SetData(bytes);
        // The first run has no handler, so the head error is shown as a prompt answered with 0.
        prompts_.Expect("TPacks.Fehler beim Entpacken (Kopf)", 0);
        EXPECT_FALSE(archive.ExtractAll(target_));
        EXPECT_EQ(test::ReadFile(At("a")), "eins");

        std::vector<std::string> reports;
        archive.SetOnError([&](TBinaryDatas&, const std::string& t) { reports.push_back(t); });
        // The same archive object runs again with a handler, after the target has been cleared.
        fs::remove_all(target_);
        EXPECT_FALSE(archive.ExtractAll(target_));
        EXPECT_EQ(reports, std::vector<std::string>{"Fehler beim Entpacken (Kopf)"});
    }
}

TEST_F(ArchiveTest, RefusesNamesThatWouldLeaveTheTarget) {
    // Step ups, absolute and drive paths, an empty or "." component, a trailing separator, ".."
    // and the empty name must each be refused.
    const char* names[] = {"..\\x",     "/etc/x", "\\etc\\x", "C:x", "c:\\x", "a\\..\\..\\x",
                           "a/../../x", "a\\\\x", "a\\.\\x",  "a\\", "..",    ""};
    // /etc/x is only checked when it did not exist before the test.
    const bool etcHadX = fs::exists("/etc/x");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        fs::remove_all(root_.At("ziel"));
        fs::create_directories(target_);
        TBinaryDatas archive;
        // The bad name sits between two good ones: the first is written and extraction stops
        // before the last.
        archive.SetData(MakeArchive({{"vorher", "1"}, {name, "boese"}, {"nachher", "2"}}));
        std::vector<std::string> reports;
        archive.SetOnError([&](TBinaryDatas&, const std::string& t) { reports.push_back(t); });
        EXPECT_FALSE(archive.ExtractAll(target_));
        EXPECT_EQ(reports, std::vector<std::string>{"Ungültiger Dateiname im Archiv: %a|" +
                                                    std::string(name)});
        EXPECT_EQ(test::ReadFile(At("vorher")), "1");
        EXPECT_FALSE(fs::exists(At("nachher")));
        EXPECT_FALSE(fs::exists(root_.At("x")));
        EXPECT_FALSE(fs::exists(root_.At("etc")));
        if (!etcHadX) {
            EXPECT_FALSE(fs::exists("/etc/x"));
        }
    }
    // Without a handler the user is told.
    TBinaryDatas archive;
    archive.SetData(MakeArchive({{"..\\x", "boese"}}));
    // Without a handler the notice fills in the name and puts "Fehler: " before the text.
    test::ExpectedPrompt notice("TPacks.Fehler: Ungültiger Dateiname im Archiv: ..\\x");
    notice.picture = bi_save;
    prompts_.Expect(notice);
    EXPECT_FALSE(archive.ExtractAll(target_));
    EXPECT_FALSE(fs::exists(root_.At("x")));
}

TEST_F(ArchiveTest, DoesNotFollowAFolderLinkOutOfTheTarget) {
    fs::create_directories(root_.At("draussen"));
    fs::create_directories(target_ + "innen");
    // "raus" leads out of the target and "rein" leads to a folder inside it.
    fs::create_directory_symlink(root_.At("draussen"), target_ + "raus");
    fs::create_directory_symlink(target_ + "innen", target_ + "rein");
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {
        {"raus\\x", false},
        {"raus\\neu\\x", false},
        {"rein\\x", true},  // a link that stays inside is a folder like any other
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBinaryDatas archive;
        archive.SetData(MakeArchive({{c.name, "inhalt"}}));
        std::vector<std::string> reports;
        archive.SetOnError([&](TBinaryDatas&, const std::string& t) { reports.push_back(t); });
        EXPECT_EQ(archive.ExtractAll(target_), c.accepted);
        // Whatever the case, nothing is ever written through the outward link.
        EXPECT_TRUE(fs::is_empty(root_.At("draussen")));
    }
    EXPECT_EQ(test::ReadFile(target_ + "innen/x"), "inhalt");
}

TEST_F(ArchiveTest, AFolderThatCannotBeMadeStopsTheExtraction) {
    // A file named "a" blocks the folder a/b/; the report names the folder with its trailing "/".
    Put("a", "eine Datei, kein Verzeichnis");
    TBinaryDatas archive;
    archive.SetData(MakeArchive({{"a\\b\\c", "x"}, {"d", "y"}}));
    test::ExpectedPrompt notice("TPacks.Fehler: Kann Verzeichnis nicht anlegen: " + At("a/b/"));
    notice.picture = bi_save;
    prompts_.Expect(notice);
    EXPECT_FALSE(archive.ExtractAll(target_));
    // The failure ends the run, so the entry after it is not written.
    EXPECT_FALSE(fs::exists(At("d")));

    std::vector<std::string> reports;
    archive.SetOnError([&](TBinaryDatas&, const std::string& t) { reports.push_back(t); });
    EXPECT_FALSE(archive.ExtractAll(target_));
    EXPECT_EQ(reports,
              std::vector<std::string>{"Kann Verzeichnis nicht anlegen: %a|" + At("a/b/")});
}

TEST_F(ArchiveTest, AWriteFailureEndsOnlyItsEntry) {
    // Writing a file over an existing folder fails, but only that entry ends: the next one is
    // still saved and the result is false.
    fs::create_directories(At("ordner"));  // a folder where the file should go
    archive_.SetData(MakeArchive({{"ordner", "x"}, {"danach", "y"}}));
    Listen();
    EXPECT_FALSE(archive_.ExtractAll(target_));
    EXPECT_EQ(reports_, std::vector<std::string>{"Schreibfehler: %a|" + At("ordner")});
    EXPECT_EQ(saved_, std::vector<std::string>{At("danach")});
    EXPECT_TRUE(fs::is_directory(At("ordner")));
    EXPECT_EQ(test::ReadFile(At("danach")), "y");
}

// Sets or clears the immutable flag, which keeps even root from deleting a file.
bool SetImmutable(const std::string& path, bool on) {
    // Reads the inode flags, sets or clears FS_IMMUTABLE_FL, and writes them back; false if open
    // or either ioctl fails. Setting the flag usually needs root.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

TEST_F(ArchiveTest, AFileThatCannotBeDeletedStopsTheExtraction) {
    Put("fest", "alt");
    // Without the flag, a folder with only read and execute rights stops the old file from being
    // deleted, unless the process is root, which ignores those rights; root without the flag skips
    // the test.
    if (!SetImmutable(At("fest"), true)) {
        if (::geteuid() == 0) GTEST_SKIP() << "the file system has no immutable flag";
        fs::permissions(target_, fs::perms::owner_read | fs::perms::owner_exec);
    }
    archive_.SetData(MakeArchive({{"fest", "neu"}, {"danach", "y"}}));
    Listen();
    // The answer 0 (overwrite) makes the extraction try to delete the old file.
    test::ExpectedPrompt question(
        "Die Datei " + At("fest") + "\r\n(3 Byte) existiert bereits.\r\n(neue Datei: 3 Byte)", 0);
    prompts_.Expect(question);
    const bool result = archive_.ExtractAll(target_);
    // Rights and flag are restored before the checks, so cleanup can remove the folder even if a
    // check fails.
    SetImmutable(At("fest"), false);
    fs::permissions(target_, fs::perms::owner_all);
    EXPECT_FALSE(result);
    EXPECT_EQ(reports_, std::vector<std::string>{"Kann Datei nicht löschen: %a|" + At("fest")});
    EXPECT_EQ(test::ReadFile(At("fest")), "alt");
    EXPECT_FALSE(fs::exists(At("danach")));
}

// NativeEntryPath turns "\" into "/" and refuses unsafe names; EntryNameOf must turn each accepted
// result back into the stored name.
TEST(ArchiveNames, TurnEntryNamesIntoNativePathsAndBack) {
    const struct {
        const char* entry;
        const char* native;  // nullptr: refused
    } cases[] = {
        {"my.ini", "my.ini"},        {"share\\german\\errmsg.sys", "share/german/errmsg.sys"},
        {"a b\\Größe", "a b/Größe"}, {"..x\\y..", "..x/y.."},  // dots inside a name are no step up
        {"..\\x", nullptr},          {"/etc/x", nullptr},
        {"C:\\x", nullptr},          {"a\\\\b", nullptr},
        {"a\\b\\", nullptr},         {"a\x01", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto native = NativeEntryPath(c.entry);
        ASSERT_EQ(native.has_value(), c.native != nullptr);
        if (!native) continue;
        EXPECT_EQ(*native, c.native);
        EXPECT_EQ(EntryNameOf(*native), std::optional<std::string>(c.entry));
    }
    // A native name containing "\" has no entry name, since the stored form would read it as two
    // parts.
    EXPECT_EQ(EntryNameOf("a\\b"), std::nullopt);  // a "\" in a native name would split it
}

}  // namespace
}  // namespace tavo
