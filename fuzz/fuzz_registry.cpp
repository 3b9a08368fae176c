// Any bytes as the machine hive's file: the registry store tells a damaged or foreign file
// apart, never changes it and never crashes; a hive it accepts stays usable.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/registry.h"
#include "platform/sqlite_db.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A root of this run alone: the hive lives below it, never on the machine.
    ::setenv("TAVO_ROOT", (tavo::fuzz::Scratch() + "root").c_str(), 1);
    ::setenv("HOME", "/home/fuzz", 1);
    // Seeds: a hive of ours with keys and values, and a database with a table of its own.
    using namespace tavo::platform;
    const std::string file = RegistryFileFor(RegHive::LocalMachine);
    {
        Registry reg(RegHive::LocalMachine);
        reg.OpenKey("\\Software\\Tavo\\Sub", true);
        reg.WriteString("Pfad", "/opt/tavo/");
        reg.WriteInteger("Zahl", 7);
    }
    const std::string ours = ReadAll(file);
    std::filesystem::remove(file);
    if (auto db = SqliteDb::Open(file, true, true)) db->Exec("CREATE TABLE kunden(nr, name)");
    const std::string foreign = ReadAll(file);
    std::filesystem::remove(file);
    tavo::fuzz::WriteSeeds({std::vector<std::uint8_t>(ours.begin(), ours.end()),
                            std::vector<std::uint8_t>(foreign.begin(), foreign.end())});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavo::platform;
    const std::string file = RegistryFileFor(RegHive::LocalMachine);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::filesystem::remove(file + "-journal");
    tavo::fuzz::WriteBytes(file, data, size);
    Registry reg(RegHive::LocalMachine);
    const bool exists = reg.KeyExists("\\Software\\Tavo");
    if (reg.LastFailure() == RegFailure::Damaged) {
        if (exists || reg.OpenKey("\\Software\\Probe", true)) __builtin_trap();
        if (ReadAll(file) != std::string(reinterpret_cast<const char*>(data), size))
            __builtin_trap();
        return 0;
    }
    // Whatever it accepted can be written and read back.
    if (reg.OpenKey("\\Software\\Probe", true) && reg.WriteString("Wert", "1") &&
        reg.ReadString("Wert") != "1")
        __builtin_trap();
    for (const std::string& name : reg.GetKeyNames()) (void)name;
    return 0;
}
