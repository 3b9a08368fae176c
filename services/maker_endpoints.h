#pragma once

#include <string>

namespace tavo {

class TDownloader;

// Where the maker's web endpoints (support page, installer download) are fetched from, and
// how the answer is authenticated. By default: "https://" + the maker's web address, the
// certificate verified against the system's store. Tests, and tests alone, point them at a
// loopback server with the environment variable TAVO_MAKER_ENDPOINT = base URL, a blank and
// the file of the authority that signed the server's certificate, e.g.
//   TAVO_MAKER_ENDPOINT="https://127.0.0.1:4433 /tmp/t/ca.pem"
// A setting whose address is not an https address on a loopback host is ignored.
struct MakerEndpoint {
    std::string baseUrl;        // without a trailing "/"
    std::string authorityFile;  // empty: the system's store
};

inline constexpr char kMakerEndpointVariable[] = "TAVO_MAKER_ENDPOINT";

// The endpoint in force now; the environment is read here and nowhere else.
MakerEndpoint MakerEndpointInForce();
// The address of one request ("/php/fernwartung.php") at the maker's endpoint.
std::string MakerUrl(const std::string& request);
// Sets a downloader up for the maker's endpoints: https only, also after a redirect, the
// certificate verified against the authorities in force.
void PrepareMakerDownload(TDownloader& downloader);

// The host of an address ("https://www.a.example:443/x" gives "www.a.example").
std::string HostOfUrl(const std::string& url);
// True when host may receive the user's screen: the maker's domain (the endpoint's host
// without a leading "www.") or a name below it, or a host the setup carries.
bool RelayHostAccepted(const std::string& host);

}  // namespace tavo
