#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tavo {

// The "setup" command of tavopack, the last step of the setup's build:
//   setup build PROGRAM PAYLOAD-DIR OUT   PROGRAM followed by the setup's payloads from
//                                         PAYLOAD-DIR (in name order; the file name is the
//                                         payload's name) and the trailer, written to OUT
//                                         with PROGRAM's mode; any other file in PAYLOAD-DIR,
//                                         or a missing payload, is refused
//   setup list IN                         the program's size, then one line per payload: name
//                                         and size, tab-separated
//   setup verify IN [--key PUB]...       each part (program, payloads) with "ok" or
//                                         "damaged" against the digests of the build, then
//                                         "signature", the signer's fingerprint and "valid",
//                                         "invalid" or "unknown key" (or "none") against the
//                                         keys given, else the keys this build trusts; 1 when
//                                         any part is damaged or the file is not signed by
//                                         one of those keys
//   setup sign FILE --key KEY             signs FILE in place with the private key KEY (PEM):
//                                         an Ed25519 signature over the digest record and
//                                         the key's fingerprint; a damaged file is refused
//   setup keygen PRIVATE PUBLIC           a new Ed25519 key pair in PEM files (the private
//                                         one 0600); existing files are never replaced
//   setup logo OUT                        the side picture of the windows as a bitmap
// args are the words after "setup". Results as for the other commands: 0 done, 1 failed,
// 2 wrong use.
int RunSetupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string SetupUsage();

}  // namespace tavo
