#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "payload/block_stream.h"
#include "payload/payload_container.h"
#include "payload/payload_frames.h"
#include "tests/support/temp_root.h"

namespace tavo::test {

// A setup file of the test's own, carrying the built product as its main program and the
// built client library, and read by the payload frames from now on. Its path, or empty.
inline std::string MakeProgramSetupFile(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const std::string block = folder + "/libmysql.block";
    {
        const auto source = TFileStream::Open(TAVO_LIBMYSQL, TFileStream::Mode::Read);
        const auto target = TFileStream::Open(block, TFileStream::Mode::Create);
        if (!source || !target || !PackStream(*source, *target, false, "", 0)) return {};
    }
    WriteFile(folder + "/program", "setup program part");
    const std::string setup = folder + "/tavosetup";
    std::string error;
    if (!BuildPayloadExecutable(folder + "/program",
                                {{"data", TAVO_PRODUCT_BINARY}, {"libmySQL", block}}, setup,
                                error)) {
        ADD_FAILURE() << error;
        return {};
    }
    // A setup file is a program, as the one it stands for.
    std::filesystem::permissions(setup, std::filesystem::perms(0755));
    SetPayloadSourceFile(setup);
    return setup;
}

}  // namespace tavo::test
