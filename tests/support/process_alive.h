#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace tavo::test {

// True while the process runs; a zombie, which no longer runs, counts as ended.
inline bool ProcessLives(pid_t pid) {
    if (pid <= 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace tavo::test
