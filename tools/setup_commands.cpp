/*
 * The "setup" commands of tavopack build a setup executable from a program and a payload folder,
 * list its parts, verify its integrity and signature, sign it, make a signing key pair, and write
 * the logo bitmap. RunSetupCommand checks the command word together with the argument count before
 * dispatching. The handlers can therefore index args directly, and they receive args whole, with
 * the command word still at args[0]. Any other call prints the usage text and returns 2. A failing
 * handler prints one line through Fail and returns 1.
 */
#include "tools/setup_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "payload/payload_container.h"
#include "payload/setup_signature.h"
#include "payload/signing_key.h"
#include "payload/whole_file.h"
#include "setup/maker_keys.h"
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

// Joins the names with ", " for the error text, giving "DataGPL, DataGPLde, …".
std::string ExpectedNames() {
    std::string names;
    for (const auto& name : kPayloadNames) names += (names.empty() ? "" : ", ") + name;
    return names;
}

// A folder entry is rejected first by its name and only then by its type, so a subfolder named
// "data" is reported as "not a file". A directory cannot hold the same name twice, so after the
// presence check each payload appears exactly once.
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
    // A folder that cannot be opened yields no entries and is reported here with the system's
    // message.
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
    // Directory order is unspecified; sorting makes the inputs follow kPayloadNames whatever order
    // the folder gives.
    std::sort(inputs.begin(), inputs.end(),
              [](const PayloadInput& a, const PayloadInput& b) { return a.name < b.name; });
    return true;
}

// args are build, PROGRAM, PAYLOAD-DIR and OUT. The folder is checked completely before
// BuildPayloadExecutable runs.
int Build(const std::vector<std::string>& args, std::ostream& err) {
    std::vector<PayloadInput> inputs;
    std::string problem;
    if (!CollectPayloads(args[2], inputs, problem)) return Fail(err, "build", problem);
    if (!BuildPayloadExecutable(args[1], inputs, args[3], problem))
        return Fail(err, "build", problem);
    return 0;
}

// Prints the program size first, then each entry's name and size, separated by tabs.
int List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto container = PayloadContainer::Open(args[1]);
    if (!container) return Fail(err, "list", args[1] + " carries no payload");
    out << "program\t" << container->ProgramSize() << "\n";
    for (const auto& entry : container->Entries()) out << entry.name << "\t" << entry.size << "\n";
    return 0;
}

// The keys of "--key FILE" pairs from args[first] on; false with a reason on a bad pair.
bool ReadKeyOptions(const std::vector<std::string>& args, std::size_t first,
                    std::vector<SigningKey>& keys, std::string& problem) {
    // For {"verify", IN, "--key", "a.pem"} with first 2, a.pem is read at i = 2 and the loop ends
    // at 4. A wrong word such as "--kex", or a key file that cannot be read, stops with a reason.
    for (std::size_t i = first; i < args.size(); i += 2) {
        if (args[i] != "--key" || i + 1 >= args.size()) {
            problem = "expected --key FILE, not " + args[i];
            return false;
        }
        auto key = SigningKey::ReadPemFile(args[i + 1], problem);
        if (!key) return false;
        keys.push_back(std::move(*key));
    }
    return true;
}

// NoSetup, and any verdict not listed, gives "unreadable".
std::string SignatureLine(const SignatureCheck& check) {
    switch (check.verdict) {
        case SignatureVerdict::Unsigned:
            return "signature\tnone";
        case SignatureVerdict::Valid:
            return "signature\t" + FingerprintText(check.signer) + "\tvalid";
        case SignatureVerdict::Invalid:
            return "signature\t" + FingerprintText(check.signer) + "\tinvalid";
        case SignatureVerdict::UnknownKey:
            return "signature\t" + FingerprintText(check.signer) + "\tunknown key";
        case SignatureVerdict::NoSetup:
            break;
    }
    return "signature\tunreadable";
}

// The verdict on a setup file: each part with "ok" or "damaged", then its signer and the
// signature's verdict against the keys given, or else the keys this build trusts; 0 only when
// all is whole and signed by one of those keys.
int Verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<SigningKey> given;
    std::string problem;
    if (!ReadKeyOptions(args, 2, given, problem)) return Fail(err, "verify", problem);
    // Keys given on the command line replace the built-in maker keys; they are not added to them.
    // The span stays valid because given lives until the function returns.
    const std::span<const SigningKey> keys =
        given.empty() ? MakerKeys() : std::span<const SigningKey>(given);
    const auto container = PayloadContainer::Open(args[1]);
    // A container that cannot be opened fails before any part lines are printed.
    if (!container)
        return Fail(err, "verify", args[1] + ": damaged (payload directory or trailer unreadable)");
    // The program part is named "Programm" in the list of damaged parts; the payloads go by their
    // entry names.
    const std::vector<std::string> damaged = DamagedParts(args[1]);
    const auto verdict = [&](const std::string& part) {
        return std::find(damaged.begin(), damaged.end(), part) == damaged.end() ? "ok" : "damaged";
    };
    // Every part line and the signature line are printed before the result is decided, so a
    // failing file still shows its whole state.
    out << "program\t" << verdict("Programm") << "\n";
    for (const auto& entry : container->Entries())
        out << entry.name << "\t" << verdict(entry.name) << "\n";
    const SignatureCheck signature = CheckSignature(*container, keys);
    out << SignatureLine(signature) << "\n";
    // Damage is checked before the signature, so a damaged file reports damage even when its
    // signature line says valid.
    if (!damaged.empty()) return Fail(err, "verify", args[1] + " is damaged");
    switch (signature.verdict) {
        case SignatureVerdict::Valid:
            break;
        case SignatureVerdict::Unsigned:
            return Fail(err, "verify", args[1] + " is not signed");
        case SignatureVerdict::UnknownKey:
            return Fail(err, "verify", args[1] + " is signed by an unknown key");
        case SignatureVerdict::Invalid:
        case SignatureVerdict::NoSetup:
            return Fail(err, "verify", args[1] + ": the signature does not hold");
    }
    // This line is reached only with no damaged part and a Valid signature.
    out << args[1] << ": intact\n";
    return 0;
}

int Sign(const std::vector<std::string>& args, std::ostream& err) {
    std::string problem;
    // The private key is read before the setup file is touched, so a bad key leaves the file
    // unchanged.
    const auto key = SigningKey::ReadPemFile(args[3], problem);
    if (!key) return Fail(err, "sign", problem);
    if (!SignSetupFile(args[1], *key, problem)) return Fail(err, "sign", problem);
    return 0;
}

// A new key pair: the private key readable by its owner alone, never over an existing file.
int KeyGen(const std::vector<std::string>& args, std::ostream& err) {
    const auto key = SigningKey::Generate();
    if (!key) return Fail(err, "keygen", "no key generated");
    // file is a reference into args, so comparing addresses picks out the private key file, which
    // is made with mode 0600; the public file gets 0644. Either mode is narrowed further by the
    // umask.
    const std::pair<const std::string&, std::string> files[] = {{args[1], key->PrivatePem()},
                                                                {args[2], key->PublicPem()}};
    for (const auto& [file, text] : files) {
        // O_EXCL refuses an existing file, and O_NOFOLLOW refuses a symbolic link as the last path
        // element.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              &file == &args[1] ? 0600 : 0644);
        // A short write counts as failure. Empty PEM text also fails, although the file has
        // already been created by then.
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) ::close(fd);
        // The private key is written first, so a failure on the public file leaves the private
        // file in place.
        if (!written || text.empty()) return Fail(err, "keygen", "cannot write " + file);
    }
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
           "       tavopack setup verify IN [--key PUBLIC-KEY]...\n"
           "       tavopack setup sign FILE --key PRIVATE-KEY\n"
           "       tavopack setup keygen PRIVATE-KEY PUBLIC-KEY\n"
           "       tavopack setup logo OUT\n";
}

int RunSetupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Each branch pairs the command word with its exact argument count; a wrong count falls
    // through to the usage text.
    if (args.size() == 4 && args[0] == "build") return Build(args, err);
    if (args.size() == 2 && args[0] == "list") return List(args, out, err);
    // verify takes IN followed by zero or more "--key FILE" pairs, so the count must be even.
    // "verify IN --key" has three words and shows the usage.
    if (args.size() >= 2 && args.size() % 2 == 0 && args[0] == "verify")
        return Verify(args, out, err);
    // sign needs the literal --key as args[2], so Sign can read the key path from args[3].
    if (args.size() == 4 && args[0] == "sign" && args[2] == "--key") return Sign(args, err);
    if (args.size() == 3 && args[0] == "keygen") return KeyGen(args, err);
    if (args.size() == 2 && args[0] == "logo") return Logo(args, err);
    err << TavopackUsage();
    return 2;
}

}  // namespace tavo
