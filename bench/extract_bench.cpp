// Extracting the server archive of the built setup against tar -xzf of the same tree packed
// with gzip -6, in one run on the same machine, in turns. Prints both times (the best of nine;
// wall clock and processor time, which other load on the machine disturbs less), their
// ratios, and the peak resident memory of the extraction above the process's start, also
// for an archive with one large entry:
//   extract_bench [SETUP] [LARGE-ENTRY-MB]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/stream.h"
#include "payload/binary_datas.h"
#include "payload/block_stream.h"
#include "payload/payload_frames.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 9;

long StatusKilobytes(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

struct Figures {
    double seconds = -1;
    double cpuSeconds = -1;  // user and system time of the process
    double peakMB = -1;      // above the start
};

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the operation in a child with its peak reset; its time and peak growth.
Figures Measure(const std::function<bool()>& operation) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";  // the peak starts again from here
        }
        const long start = StatusKilobytes("VmRSS:");
        const auto begin = Clock::now();
        const bool ok = operation();
        Figures f;
        if (ok) {
            f.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            f.peakMB = (StatusKilobytes("VmHWM:") - start) / 1024.0;
        }
        [[maybe_unused]] const auto n = ::write(fds[1], &f, sizeof f);
        ::_exit(0);
    }
    ::close(fds[1]);
    Figures f;
    if (::read(fds[0], &f, sizeof f) != sizeof f) f = {};
    ::close(fds[0]);
    rusage usage{};
    ::wait4(pid, nullptr, 0, &usage);
    if (f.seconds >= 0) f.cpuSeconds = CpuSeconds(usage);
    return f;
}

// Runs a shell command; its wall and processor time, or -1 when it failed.
Figures Command(const std::string& command) {
    const auto begin = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Figures f;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        f.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        f.cpuSeconds = CpuSeconds(usage);
    }
    return f;
}

void KeepBest(Figures& best, const Figures& f) {
    if (best.seconds < 0 || f.seconds < best.seconds) best.seconds = f.seconds;
    if (best.cpuSeconds < 0 || f.cpuSeconds < best.cpuSeconds) best.cpuSeconds = f.cpuSeconds;
    best.peakMB = std::max(best.peakMB, f.peakMB);
}

bool ExtractSetupArchive(const std::string& target) {
    TFrame_Data_MySQL frame;
    return frame.Loaded() && frame.mysql.ExtractAll(target);
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// An archive with one entry of the given size (varied, compressible bytes).
bool WriteLargeArchive(const std::string& file, std::size_t megabytes) {
    std::vector<std::uint8_t> bytes(megabytes << 20);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 64 == 0) x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<std::uint8_t>("abcdefgh"[(x >> (i % 29)) & 7]);
    }
    TMemoryStream source(std::move(bytes));
    auto out = TFileStream::Open(file, TFileStream::Mode::Create);
    return out && PackStream(source, *out, false, "gross.bin", 0);
}

}  // namespace
}  // namespace tavo

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace tavo;
    const std::string setup = argc > 1 ? argv[1] : TAVO_SETUP_PATH;
    const std::size_t largeMB = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
    SetPayloadSourceFile(setup);
    std::string pattern = (fs::temp_directory_path() / "tavo-extract-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const std::string work = pattern + "/";

    // The two are taken in turns, so that load from elsewhere falls on both alike, and each
    // starts with nothing left to write from the one before (tar leaves its files unwritten).
    Figures best, tar;
    for (int run = 0; run < kRuns; ++run) {
        ::sync();
        const std::string target = work + "tree" + std::to_string(run) + "/";
        const Figures f = Measure([&] { return ExtractSetupArchive(target); });
        if (f.seconds < 0) return std::fprintf(stderr, "extraction failed\n"), 1;
        KeepBest(best, f);
        if (run == 0 &&
            !Shell("tar -C '" + work + "tree0' -cf - . | gzip -6 > '" + work + "tree.tar.gz'"))
            return 1;
        const std::string tarTarget = work + "tar" + std::to_string(run);
        fs::create_directories(tarTarget);
        ::sync();
        const Figures t = Command("tar -xzf '" + work + "tree.tar.gz' -C '" + tarTarget + "'");
        if (t.seconds < 0) return std::fprintf(stderr, "tar failed\n"), 1;
        KeepBest(tar, t);
    }
    std::printf(
        "server archive: %.1f MB unpacked in %zu files\n",
        [&] {
            double bytes = 0;
            for (const auto& i : fs::recursive_directory_iterator(work + "tree0"))
                if (i.is_regular_file()) bytes += static_cast<double>(i.file_size());
            return bytes / 1e6;
        }(),
        static_cast<std::size_t>(std::distance(fs::recursive_directory_iterator(work + "tree0"),
                                               fs::recursive_directory_iterator())));
    std::printf("                      %10s %10s\n", "wall s", "cpu s");
    std::printf("ExtractAll            %10.3f %10.3f\n", best.seconds, best.cpuSeconds);
    std::printf("tar -xzf (gzip -6)    %10.3f %10.3f\n", tar.seconds, tar.cpuSeconds);
    std::printf("ratio                 %10.2f %10.2f\n", best.seconds / tar.seconds,
                best.cpuSeconds / tar.cpuSeconds);
    std::printf("peak memory above start (server archive)  %6.1f MB\n", best.peakMB);

    if (largeMB > 0) {
        const std::string archive = work + "large.arc";
        if (!WriteLargeArchive(archive, largeMB)) return 1;
        const Figures large = Measure([&] {
            TBinaryDatas datas;
            datas.SetDataStream(TFileStream::Open(archive, TFileStream::Mode::Read));
            return datas.ExtractAll(work + "large/");
        });
        std::printf("peak memory above start (%zu MB entry)     %6.1f MB, %.3f s\n", largeMB,
                    large.peakMB, large.seconds);
    }
    fs::remove_all(work);
    return 0;
}
