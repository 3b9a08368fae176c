// Any text as a command line: the switch parser ends, finds a switch only where one is
// written, and gives values that are part of the line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the name asked for; the rest is the line.
    const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const char* const names[] = {"uninstall",   "restart", "secondrun", "L",
                                        "nologbuffer", "",        "/restart",  "x"};
    const std::string name = names[data[0] % (sizeof names / sizeof names[0])];
    const std::string value = tavo::GetSwitchValue(name, line);
    if (tavo::HasSwitch(name, line) != !value.empty()) __builtin_trap();
    if (!value.empty() && value != "true" && line.find(value) == std::string::npos)
        __builtin_trap();
    const std::string params = tavo::WithoutProgramPath(line);
    if (params.size() > line.size()) __builtin_trap();
    const std::string withoutLog = tavo::RemoveLogSwitch(params);
    if (withoutLog.size() > params.size()) __builtin_trap();
    return 0;
}
