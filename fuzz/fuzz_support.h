// What the fuzz targets share: a private scratch folder made once per run, quiet dialogs,
// and seed inputs written where the run's corpus lies.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/dialogs.h"

namespace tavo::fuzz {

// A folder of this run alone (mkdtemp), removed by nobody but this process.
inline const std::string& Scratch() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavofuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern + "/";
    }();
    return folder;
}

// Every question is answered with its first button; nothing waits for a person.
inline void QuietDialogs() {
    static const bool once = [] {
        SetPromptHandler([](const DialogRequest&) { return 0; });
        return true;
    }();
    (void)once;
}

inline void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// With TAVO_FUZZ_SEEDS=<folder>, the target's seed inputs are written there at start.
inline void WriteSeeds(const std::vector<std::vector<std::uint8_t>>& seeds) {
    const char* folder = std::getenv("TAVO_FUZZ_SEEDS");
    if (!folder || !*folder) return;
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < seeds.size(); ++i)
        WriteBytes(std::string(folder) + "/seed" + std::to_string(i), seeds[i].data(),
                   seeds[i].size());
}

}  // namespace tavo::fuzz
