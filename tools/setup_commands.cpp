#include "tools/setup_commands.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "payload/payload_container.h"
#include "payload/whole_file.h"
#include "tools/logo_bitmap.h"
#include "tools/tavopack_usage.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

int Fail(std::ostream& err, const std::string& command, const std::string& text) {
    err << "tavopack: setup " << command << ": " << text << "\n";
    return 1;
}

// The payloads a setup carries, in name order: exactly these, no more and no fewer.
const std::vector<std::string> kPayloadNames = {"DataGPL",  "DataGPLde", "LizenzDaten", "data",
                                                "libmySQL", "logo_quer", "mysql"};

std::string ExpectedNames() {
    std::string names;
    for (const auto& name : kPayloadNames) names += (names.empty() ? "" : ", ") + name;
    return names;
}

bool CollectPayloads(const std::string& dir, std::vector<PayloadInput>& inputs,
                     std::string& problem) {
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(dir, ec)) {
        const std::string name = item.path().filename().string();
        if (std::find(kPayloadNames.begin(), kPayloadNames.end(), name) == kPayloadNames.end()) {
            problem = "unexpected file in the payload folder: " + item.path().string() +
                      " (expected only " + ExpectedNames() + ")";
            return false;
        }
        if (!item.is_regular_file(ec)) {
            problem = "not a file: " + item.path().string();
            return false;
        }
        inputs.push_back({name, item.path().string()});
    }
    if (ec) {
        problem = "cannot read folder " + dir + ": " + ec.message();
        return false;
    }
    for (const auto& name : kPayloadNames) {
        if (std::none_of(inputs.begin(), inputs.end(),
                         [&](const PayloadInput& input) { return input.name == name; })) {
            problem = "payload missing: " + (fs::path(dir) / name).string();
            return false;
        }
    }
    std::sort(inputs.begin(), inputs.end(),
              [](const PayloadInput& a, const PayloadInput& b) { return a.name < b.name; });
    return true;
}

int Build(const std::vector<std::string>& args, std::ostream& err) {
    std::vector<PayloadInput> inputs;
    std::string problem;
    if (!CollectPayloads(args[2], inputs, problem)) return Fail(err, "build", problem);
    if (!BuildPayloadExecutable(args[1], inputs, args[3], problem))
        return Fail(err, "build", problem);
    return 0;
}

int List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto container = PayloadContainer::Open(args[1]);
    if (!container) return Fail(err, "list", args[1] + " carries no payload");
    out << "program\t" << container->ProgramSize() << "\n";
    for (const auto& entry : container->Entries()) out << entry.name << "\t" << entry.size << "\n";
    return 0;
}

// The verdict on a setup file: each part with "ok" or "damaged", and 0 only when all is whole.
int Verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto container = PayloadContainer::Open(args[1]);
    if (!container)
        return Fail(err, "verify", args[1] + ": damaged (payload directory or trailer unreadable)");
    const std::vector<std::string> damaged = DamagedParts(args[1]);
    const auto verdict = [&](const std::string& part) {
        return std::find(damaged.begin(), damaged.end(), part) == damaged.end() ? "ok" : "damaged";
    };
    out << "program\t" << verdict("Programm") << "\n";
    for (const auto& entry : container->Entries())
        out << entry.name << "\t" << verdict(entry.name) << "\n";
    if (!damaged.empty()) return Fail(err, "verify", args[1] + " is damaged");
    out << args[1] << ": intact\n";
    return 0;
}

int Logo(const std::vector<std::string>& args, std::ostream& err) {
    if (!WriteWholeFile(args[1], MakeLogoBitmap()))
        return Fail(err, "logo", "cannot write " + args[1]);
    return 0;
}

}  // namespace

std::string SetupUsage() {
    return "       tavopack setup build PROGRAM PAYLOAD-DIR OUT\n"
           "       tavopack setup list IN\n"
           "       tavopack setup verify IN\n"
           "       tavopack setup logo OUT\n";
}

int RunSetupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 4 && args[0] == "build") return Build(args, err);
    if (args.size() == 2 && args[0] == "list") return List(args, out, err);
    if (args.size() == 2 && args[0] == "verify") return Verify(args, out, err);
    if (args.size() == 2 && args[0] == "logo") return Logo(args, err);
    err << TavopackUsage();
    return 2;
}

}  // namespace tavo
