// Any bytes as a program file: the version reader takes only a record with the signature
// and structure version, inside the limit it was given, and never reads beyond the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/version_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = tavo::fuzz::Scratch() + "program";
    tavo::fuzz::WriteBytes(file, data, size);
    const auto record = tavo::platform::ReadVersionRecord(file);
    if (record) {
        if (record->signature != 0xFEEF04BDu || record->strucVersion != 0x00010000u)
            __builtin_trap();
        // The record is really in the file.
        const std::uint8_t* end = data + size;
        bool found = false;
        for (const std::uint8_t* at = data; at + sizeof *record <= end && !found; ++at)
            found = std::memcmp(at, &*record, sizeof *record) == 0;
        if (!found) __builtin_trap();
        // A limit before the record hides it.
        const auto none = tavo::platform::ReadVersionRecord(file, 0);
        if (none) __builtin_trap();
    }
    tavo::platform::ReadFileVersion(file, size / 2);
    return 0;
}
