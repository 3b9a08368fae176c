/*
 * Lists the sonames the loader's cache offers to programs of this machine's kind.
 * LoaderCacheSonames runs the first executable ldconfig it finds with -p, reads all of its output
 * through a pipe, and hands the text to ParseLoaderCache, which keeps only lines tagged with
 * kOwnKind.
 */
#include "platform/loader_cache.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>

namespace tavo::platform {
namespace {

// The cache's tag of libraries for programs like this one.
#if defined(__x86_64__)
constexpr char kOwnKind[] = "libc6,x86-64";
#elif defined(__aarch64__)
constexpr char kOwnKind[] = "libc6,AArch64";
#else
// Other machines match only lines whose kind is exactly "libc6".
constexpr char kOwnKind[] = "libc6";
#endif

// Lets unique_ptr close the popen pipe with pclose.
struct ClosePipe {
    void operator()(FILE* pipe) const { ::pclose(pipe); }
};

}  // namespace

std::set<std::string> ParseLoaderCache(const std::string& text) {
    // Lines: "\tlibz.so.1 (libc6,x86-64) => /lib/x86_64-linux-gnu/libz.so.1"; the kind may
    // carry more after a comma ("libc6,x86-64, OS ABI: Linux 3.2.0").
    std::set<std::string> names;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto open = line.find(" (");
        const auto close = line.find(") => ", open);
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string kind = line.substr(open + 2, close - open - 2);
        // "libc6,x86-64, OS ABI: Linux 3.2.0" becomes "libc6,x86-64".
        kind = kind.substr(0, kind.find(", "));
        if (kind != kOwnKind) continue;
        const auto start = line.find_first_not_of(" \t");
        // "\tlibz.so.1 (" yields "libz.so.1".
        names.insert(line.substr(start, open - start));
    }
    return names;
}

std::optional<std::set<std::string>> LoaderCacheSonames() {
    for (const char* program : {"/sbin/ldconfig", "/usr/sbin/ldconfig"}) {
        if (::access(program, X_OK) != 0) continue;
        const std::unique_ptr<FILE, ClosePipe> pipe(
            ::popen((std::string(program) + " -p").c_str(), "re"));
        // A failed popen gives nothing; the second path is not tried.
        if (!pipe) return std::nullopt;
        std::string text;
        std::array<char, 4096> buffer{};
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
            text.append(buffer.data(), n);
        return ParseLoaderCache(text);
    }
    // Neither ldconfig is executable.
    return std::nullopt;
}

}  // namespace tavo::platform
