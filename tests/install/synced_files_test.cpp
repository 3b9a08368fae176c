// What the setup flushes before an uninstall list or the registry claims it must have reached
// the disk: no page of it may still wait in the page cache to be written. The page cache tells
// through the cachestat system call (Linux 6.5); where it cannot tell (an older kernel, a file
// system without a page cache, or one whose pages a flush never cleans, as tmpfs), the tests
// are skipped with the reason.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/stream.h"
#include "install/program/install_list.h"
#include "payload/binary_datas.h"
#include "payload/block_stream.h"
#include "platform/durable_file.h"
#include "platform/unique_fd.h"
#include "tests/payload/lzh_samples.h"
#include "tests/support/temp_root.h"

#ifndef __NR_cachestat
#define __NR_cachestat 451  // the same number on every architecture
#endif

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The kernel's struct cachestat_range and struct cachestat.
struct CacheRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;  // 0: to the end of the file
};
struct CacheState {
    std::uint64_t cached = 0;
    std::uint64_t dirty = 0;
    std::uint64_t writeback = 0;
    std::uint64_t evicted = 0;
    std::uint64_t recentlyEvicted = 0;
};

// The page-cache state of a whole file; errno in error when the call failed.
CacheState PageCacheOf(const std::string& path, int& error) {
    CacheState state;
    error = 0;
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    CacheRange range;
    if (!fd.valid() || ::syscall(__NR_cachestat, fd.get(), &range, &state, 0) != 0) error = errno;
    return state;
}

void WritePlain(const std::string& path, const std::string& content) {
    const platform::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid()) << path;
    ASSERT_EQ(::write(fd.get(), content.data(), content.size()),
              static_cast<ssize_t>(content.size()));
}

// Why dirty pages cannot be seen in folder, or "" when they can: a file just written shows
// dirty pages, and none once it was flushed with fsync.
std::string WhyDirtyPagesAreUnseen(const std::string& folder) {
    const std::string probe = folder + "probe";
    for (int attempt = 0; attempt < 3; ++attempt) {
        WritePlain(probe, std::string(256 * 1024, 'p'));
        int error = 0;
        const CacheState written = PageCacheOf(probe, error);
        if (error == ENOSYS) {
            utsname system{};
            ::uname(&system);
            return std::string("the kernel ") + system.release +
                   " has no cachestat (it came with Linux 6.5)";
        }
        if (error != 0) return std::string("cachestat fails here: ") + std::strerror(error);
        if (written.cached == 0) return "the file system keeps no page cache";
        // The system may have begun writing the file back of its own accord: try again.
        if (written.dirty == 0) continue;
        {
            const platform::UniqueFd fd(::open(probe.c_str(), O_RDONLY | O_CLOEXEC));
            if (::fsync(fd.get()) != 0) return "fsync fails on this file system";
        }
        const CacheState flushed = PageCacheOf(probe, error);
        fs::remove(probe);
        if (flushed.dirty != 0 || flushed.writeback != 0)
            return "the file system keeps its pages dirty after a flush (a memory file system)";
        return "";
    }
    fs::remove(probe);
    return "a file written here shows no dirty pages (a file system in memory, or one that "
           "writes at once)";
}

class SyncedFiles : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        folder_ = root_.At("daten/");
        fs::create_directories(folder_);
        const std::string reason = WhyDirtyPagesAreUnseen(folder_);
        if (!reason.empty()) GTEST_SKIP() << "cannot see dirty pages: " << reason;
    }
    void TearDown() override { test::ResetFoundationState(); }

    // Nothing of the file waits to be written.
    static void ExpectOnDisk(const std::string& path) {
        int error = 0;
        const CacheState state = PageCacheOf(path, error);
        ASSERT_EQ(error, 0) << path;
        EXPECT_EQ(state.dirty, 0u) << path;
        EXPECT_EQ(state.writeback, 0u) << path;
    }

    test::TempRoot root_;
    std::string folder_;
};

TEST_F(SyncedFiles, ASyncedFileHasNothingLeftToWrite) {
    for (const bool withFolder : {false, true}) {
        const std::string path = folder_ + (withFolder ? "mit-ordner" : "datei");
        WritePlain(path, test::SampleNoise(300'000));
        EXPECT_TRUE(withFolder ? platform::SyncFileAndFolder(path) : platform::SyncFile(path));
        ExpectOnDisk(path);
    }
}

TEST_F(SyncedFiles, ASavedListHasNothingLeftToWrite) {
    TInstallList list;
    ASSERT_TRUE(list.Open(folder_ + "install.log"));
    list.AddFolder(folder_);
    for (int k = 0; k < 2000; ++k) list.AddFile(folder_ + "datei" + std::to_string(k));
    EXPECT_TRUE(list.Sync());
    ExpectOnDisk(folder_ + "install.log");
    EXPECT_TRUE(list.SaveToFile(folder_ + "kopie.log"));
    ExpectOnDisk(folder_ + "kopie.log");
}

TEST_F(SyncedFiles, ExtractedFilesHaveNothingLeftToWrite) {
    TMemoryStream archiveBytes;
    const std::vector<std::string> names = {"klein", "gross", "sub/mittel"};
    for (std::size_t k = 0; k < names.size(); ++k) {
        TMemoryStream source(test::SampleNoise(1000 + k * 400'000, static_cast<std::uint32_t>(k)));
        std::string entry = names[k];
        for (char& c : entry)
            if (c == '/') c = '\\';
        ASSERT_TRUE(PackStream(source, archiveBytes, true, entry, 1000.0));
    }
    TBinaryDatas archive;
    archive.SetData(archiveBytes.Bytes());
    ASSERT_TRUE(archive.ExtractAll(folder_ + "ziel/"));
    for (const std::string& name : names) ExpectOnDisk(folder_ + "ziel/" + name);
}

}  // namespace
}  // namespace tavo
