#pragma once

#include <cstdint>
#include <string>

namespace tavo {

// Free space the wizard asks for; 1 MB counts 1,000,000 bytes.
inline constexpr std::int64_t kServerSpaceRequired = 200'000'000;
inline constexpr std::int64_t kProgramSpaceRequired = 50'000'000;

// Free bytes for a folder that is to be created: those of the drive it will lie on, found
// through its nearest existing parent; -1 when that cannot be determined.
std::int64_t FreeSpaceForFolder(const std::string& folder);

// "Freier Speicherplatz: " + the size, or "-" when it is unknown (negative).
std::string FreeSpaceText(std::int64_t freeBytes);

// Unknown free space counts as too little.
bool EnoughFreeSpace(std::int64_t freeBytes, std::int64_t required);

}  // namespace tavo
