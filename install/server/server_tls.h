#pragma once

#include <string>

namespace tavo {

// The server's TLS files in serverDir + "ssl/" (a folder of the service account alone, the
// key 0600): made with OpenSSL for this computer's names unless a complete set is there from
// an earlier installation (the PCs may hold its authority's certificate). One step line; true
// when the set is there afterwards.
bool PrepareServerTls(const std::string& serverDir);

}  // namespace tavo
