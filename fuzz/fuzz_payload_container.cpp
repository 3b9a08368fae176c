// Any bytes as a setup file: the payload directory and trailer are read without trusting a
// single offset or size; every payload found lies inside the file, after the program part.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "payload/payload_container.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Seed: a small program with two payloads, as the packer builds a setup.
    const std::string folder = tavo::fuzz::Scratch();
    const auto put = [&](const std::string& name, const std::string& text) {
        tavo::fuzz::WriteBytes(folder + name, reinterpret_cast<const std::uint8_t*>(text.data()),
                               text.size());
        return folder + name;
    };
    const std::string program = put("program.in",
                                    "\x7f"
                                    "ELF program bytes");
    const std::vector<tavo::PayloadInput> inputs = {{"Tavo", put("a.in", "main program")},
                                                    {"logo_quer", put("b.in", "logo")}};
    std::string error;
    if (tavo::BuildPayloadExecutable(program, inputs, folder + "seed.out", error)) {
        std::ifstream in(folder + "seed.out", std::ios::binary);
        const std::vector<std::uint8_t> seed((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
        tavo::fuzz::WriteSeeds({seed});
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = tavo::fuzz::Scratch() + "setup";
    tavo::fuzz::WriteBytes(file, data, size);
    const std::uint64_t programPart = tavo::ProgramPartSize(file);
    if (programPart > size) __builtin_trap();
    const auto container = tavo::PayloadContainer::Open(file);
    if (!container) return 0;
    if (container->ProgramSize() > size) __builtin_trap();
    for (const tavo::PayloadEntry& entry : container->Entries()) {
        const std::uint64_t begin = container->ProgramSize() + entry.offset;
        if (begin < entry.offset || begin > size || entry.size > size - begin) __builtin_trap();
        const auto stream = container->OpenPayload(entry.name);
        if (!stream || stream->Size() != static_cast<std::int64_t>(entry.size)) __builtin_trap();
        std::uint8_t buffer[256];
        stream->Read(buffer, sizeof buffer);
    }
    return 0;
}
