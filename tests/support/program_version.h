#pragma once

#include <cstdint>
#include <string>

#include "tests/support/temp_root.h"

namespace tavo::test {

// Makes a program of this project look older: the file and product version of its version
// record become 2020.1, so that the setup takes the update path. False when the record was
// not found.
inline bool MakeProgramOlder(const std::string& program) {
    std::string bytes = ReadFile(program);
    const std::string signature("\xBD\x04\xEF\xFE\x00\x00\x01\x00", 8);
    const size_t at = bytes.find(signature);
    if (at == std::string::npos) return false;
    const std::uint32_t older = (2020u << 16) | 1u;
    for (const size_t field : {at + 8, at + 16})  // file version, product version
        for (int i = 0; i < 4; ++i) bytes[field + i] = static_cast<char>((older >> (8 * i)) & 0xFF);
    WriteFile(program, bytes);
    return true;
}

}  // namespace tavo::test
