#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/process_alive.h"

namespace tavo::test {

// A service program placed in a private root as an installation would: <tree>bin/<name>
// with a data folder beside it. Everyone may enter the folders on the way, so that a service
// account can run it when the tests run as root.
inline std::string PlaceServiceProgram(const std::string& root, const std::string& program,
                                       const std::string& tree) {
    namespace fs = std::filesystem;
    fs::create_directories(tree + "bin");
    fs::create_directories(tree + "data");
    const std::string target = tree + "bin/" + fs::path(program).filename().string();
    fs::copy_file(program, target, fs::copy_options::overwrite_existing);
    fs::path folder = fs::path(tree).parent_path();  // tree ends in "/"
    while (folder.string().size() >= root.size()) {
        ::chmod(folder.c_str(), 0755);
        folder = folder.parent_path();
    }
    ::chmod(target.c_str(), 0755);
    return target;
}

// Waits until check() holds, at most limit; true when it did.
inline bool WaitFor(const std::function<bool()>& check,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The pid a service program wrote into its report (0 while there is none).
inline pid_t ReportedPid(const std::string& report) {
    std::ifstream in(report);
    long uid = -1, pid = 0;
    in >> uid >> pid;
    return static_cast<pid_t>(pid);
}

}  // namespace tavo::test
