#pragma once

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/registry.h"

namespace tavo::test {

// The files below a private root, without the places that belong to the machine rather than
// to the product: the temporary folder with the run logs, the locks, the service logs, the
// registry store (its keys are checked on their own) and a test's answer files.
inline std::vector<std::string> ProductFilesUnder(const std::string& root) {
    namespace fs = std::filesystem;
    static const char* const kAside[] = {"answers/",
                                         "tmp/",
                                         "run/",
                                         "var/log/",
                                         "var/lib/tavo/registry/",
                                         "home/tester/.local/share/tavo/registry/"};
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) continue;
        const std::string relative = fs::relative(it->path(), root).string();
        if (std::none_of(std::begin(kAside), std::end(kAside),
                         [&](const char* aside) { return relative.rfind(aside, 0) == 0; }))
            files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The processes whose program lies below the root.
inline std::vector<pid_t> ProcessesUnder(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto exe = fs::read_symlink(entry.path() / "exe", ec);
        if (!ec && exe.string().rfind(root + "/", 0) == 0) pids.push_back(std::stoi(name));
    }
    return pids;
}

inline bool MachineKeyExists(const char* key) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    return reg.OpenKeyReadOnly(key);
}

}  // namespace tavo::test
