#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_root.h"

namespace tavo::test {

// The run logs (*.log) in a folder, one after the other; empty when there is none.
inline std::string LogOf(const std::string& folder) {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".log") all += ReadFile(entry.path().string());
    return all;
}

}  // namespace tavo::test
