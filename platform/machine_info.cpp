/*
 * Collects facts about the machine from the kernel and the distribution: the os-release name,
 * kernel release, processor name and clock, memory figures, the resident set and login session of
 * this process. It also reads the time-stamp counter and offers a guard that raises a thread's
 * scheduling priority. The parsers OsReleaseValue, CpuInfoValue and SessionIdOfText take text, so
 * they work without the files. The readers fetch that text with FileText and turn missing files
 * and unparsable numbers into an empty string or 0. HighestPriority keeps the thread's former
 * policy and priority from its constructor to its destructor.
 */
#include "platform/machine_info.h"

#include <pthread.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
// The counter intrinsic exists only on x86, so elsewhere HasTimeStampCounter reports false and
// ReadTimeStampCounter gives 0.
#define TAVO_HAS_TSC 1
#else
#define TAVO_HAS_TSC 0
#endif

#include "platform/root.h"

namespace tavo::platform {
namespace {

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The number of a "Key:   123 kB" line of /proc/meminfo, in bytes.
std::uint64_t MemInfoBytes(std::string_view key) {
    // /proc/meminfo lines have the "Key: value" shape of cpuinfo, so CpuInfoValue yields "8000
    // kB"; stoull stops at the blank, and 8000 * 1024 gives 8192000 bytes.
    const std::string value = CpuInfoValue(FileText("/proc/meminfo"), key);
    try {
        return value.empty() ? 0 : std::stoull(value) * 1024;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

std::string OsReleaseValue(std::string_view content, std::string_view key) {
    size_t pos = 0;
    while (pos < content.size()) {
        // find gives npos for a last line without '\n'; min clips that to the text's end, and pos
        // then passes the end, which stops the loop.
        const size_t end = std::min(content.find('\n', pos), content.size());
        const std::string_view line = content.substr(pos, end - pos);
        pos = end + 1;
        // The key must be followed directly by '=', so NAME does not match a PRETTY_NAME line, and
        // the first match wins even when its value is empty.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != '=')
            continue;
        std::string value = Trimmed(line.substr(key.size() + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::string DistributionName() {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        const std::string content = FileText(UnderRoot(file));
        // A missing or empty first file moves on to the second, and so does one that names
        // nothing.
        if (content.empty()) continue;
        std::string name = OsReleaseValue(content, "PRETTY_NAME");
        if (name.empty()) {
            name = OsReleaseValue(content, "NAME");
            const std::string version = OsReleaseValue(content, "VERSION");
            // When VERSION is missing, NAME is returned alone.
            if (!name.empty() && !version.empty()) name += " " + version;
        }
        if (!name.empty()) return name;
    }
    return {};
}

std::string KernelRelease() {
    utsname info{};
    return ::uname(&info) == 0 ? std::string(info.release) : std::string();
}

std::string CpuInfoValue(std::string_view content, std::string_view key) {
    size_t pos = 0;
    while (pos < content.size()) {
        const size_t end = std::min(content.find('\n', pos), content.size());
        const std::string_view line = content.substr(pos, end - pos);
        pos = end + 1;
        const size_t colon = line.find(':');
        // Only the trimmed text before the first colon is compared, and it must match exactly, so
        // the key "cpu" does not match a "cpu MHz" line.
        if (colon != std::string_view::npos && Trimmed(line.substr(0, colon)) == key)
            return Trimmed(line.substr(colon + 1));
    }
    return {};
}

std::string CpuModelName() {
    // The first key with a nonempty value wins, so "model name" is preferred where several of
    // these fields occur.
    const std::string content = FileText("/proc/cpuinfo");
    // x86, older ARM kernels, MIPS, PowerPC.
    for (const char* key : {"model name", "Processor", "cpu model", "cpu"}) {
        std::string value = CpuInfoValue(content, key);
        if (!value.empty()) return value;
    }
    return {};
}

int OnlineProcessors() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // A failing or nonpositive answer from sysconf gives 1, never 0.
    return n > 0 ? static_cast<int>(n) : 1;
}

std::int64_t KernelCpuMHz() {
    const std::string mhz = CpuInfoValue(FileText("/proc/cpuinfo"), "cpu MHz");
    try {
        // "2400.000" rounds to 2400; an unparsable value throws into the catch and gives 0 without
        // trying the sysfs file.
        if (!mhz.empty()) return static_cast<std::int64_t>(std::llround(std::stod(mhz)));
        const std::string khz =
            Trimmed(FileText("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
        // cpuinfo_max_freq is given in kHz: 3600000 / 1000 gives 3600.
        if (!khz.empty()) return std::llround(std::stod(khz) / 1000.0);
    } catch (const std::exception&) {
    }
    return 0;
}

bool HasTimeStampCounter() {
    return TAVO_HAS_TSC != 0;
}

std::uint64_t ReadTimeStampCounter() {
#if TAVO_HAS_TSC
    return __rdtsc();
#else
    return 0;
#endif
}

HighestPriority::HighestPriority() {
    sched_param param{};
    // When the current policy cannot be read, raised_ stays false and the destructor changes
    // nothing.
    if (::pthread_getschedparam(::pthread_self(), &oldPolicy_, &param) != 0) return;
    oldPriority_ = param.sched_priority;
    sched_param highest{};
    highest.sched_priority = ::sched_get_priority_max(SCHED_FIFO);
    // Without the right to real-time scheduling the call fails, and raised_ records that nothing
    // was changed.
    raised_ = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &highest) == 0;
}

HighestPriority::~HighestPriority() {
    // Only a raised thread is restored, to the policy and priority read in the constructor.
    if (!raised_) return;
    sched_param param{};
    param.sched_priority = oldPriority_;
    ::pthread_setschedparam(::pthread_self(), oldPolicy_, &param);
}

std::uint64_t TotalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    // For example, 2000000 pages of 4096 bytes give 8192000000 bytes; a failing sysconf gives 0.
    return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * size : 0;
}

std::uint64_t AvailableMemoryBytes() {
    // A MemAvailable of 0 or a missing line falls back to the free pages that sysconf reports.
    if (const std::uint64_t available = MemInfoBytes("MemAvailable")) return available;
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * size : 0;
}

std::uint64_t ResidentSetBytes() {
    std::ifstream in("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    // statm gives sizes in pages and its second field is the resident set; 2500 pages of 4096
    // bytes give 10240000 bytes.
    if (!(in >> size >> resident)) return 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? resident * static_cast<std::uint64_t>(page) : 0;
}

std::uint32_t LoginSessionId() {
    return SessionIdOfText(FileText("/proc/self/sessionid"));
}

std::uint32_t SessionIdOfText(std::string_view raw) {
    // Only the first line counts, trimmed; anything but digits, a sign included, gives 0.
    const std::string text = Trimmed(raw.substr(0, raw.find('\n')));
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    try {
        // A digit string too large for unsigned long long makes stoull throw, which also ends in
        // 0.
        const unsigned long long id = text.empty() ? 0 : std::stoull(text);
        // 4294967295 is the audit system's "no session".
        return id >= 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(id);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace tavo::platform
