// Any bytes as a file archive, extracted into a folder where links to the outside have been
// planted: whatever the entries' names, nothing is written outside that folder and the
// files the links point to keep their bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/stream.h"
#include "fuzz/fuzz_support.h"
#include "payload/binary_datas.h"
#include "payload/block_stream.h"

namespace {

namespace fs = std::filesystem;
using tavo::fuzz::Scratch;

constexpr char kSentinel[] = "do not touch";

std::vector<std::uint8_t> Archive(const std::vector<std::string>& names) {
    tavo::TMemoryStream archive;
    for (const std::string& name : names) {
        tavo::TMemoryStream content(std::vector<std::uint8_t>{'e', 'v', 'i', 'l'});
        tavo::PackStream(content, archive, true, name, 46000.0);
    }
    return archive.Bytes();
}

// inside/ with a folder link and a file link to outside/, which holds one sentinel file.
void Plant() {
    const std::string inside = Scratch() + "inside";
    const std::string outside = Scratch() + "outside";
    std::error_code ec;
    fs::remove_all(inside, ec);
    fs::create_directories(inside);
    if (!fs::exists(outside + "/sentinel")) {
        fs::create_directories(outside);
        tavo::fuzz::WriteBytes(outside + "/sentinel",
                               reinterpret_cast<const std::uint8_t*>(kSentinel),
                               sizeof kSentinel - 1);
    }
    fs::create_directory_symlink(outside, inside + "/link");
    fs::create_symlink(outside + "/sentinel", inside + "/sentinel");
}

void CheckOutside() {
    const std::string outside = Scratch() + "outside";
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(outside)) {
        (void)entry;
        ++entries;
    }
    std::ifstream in(outside + "/sentinel", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (entries != 1 || text != kSentinel) __builtin_trap();
    // Nothing beside the two folders in the scratch folder either.
    std::size_t top = 0;
    for (const auto& entry : fs::directory_iterator(Scratch())) {
        (void)entry;
        ++top;
    }
    if (top != 2) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavo::fuzz::QuietDialogs();
    tavo::fuzz::WriteSeeds({
        Archive({"a.txt", "sub\\b.txt"}),
        Archive({"link\\evil.txt"}),
        Archive({"sentinel"}),
        Archive({"..\\outside\\evil.txt", "sub\\..\\..\\evil.txt"}),
        Archive({"link\\sub\\evil.txt", "link"}),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Plant();
    tavo::TBinaryDatas archive;
    archive.SetData(std::vector<std::uint8_t>(data, data + size));
    archive.ExtractAll(Scratch() + "inside/");
    CheckOutside();
    return 0;
}
