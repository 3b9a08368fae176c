/*
 * Decides which base URL and which certificate authority file are used for requests to the maker,
 * and which hosts may receive a support session. MakerEndpointInForce first tries the test setting
 * through TestEndpoint; otherwise it builds an https URL from the application's maker address.
 * MakerUrl, PrepareMakerDownload and RelayHostAccepted each call it afresh, so every call reads
 * the environment again.
 */
#include "services/maker_endpoints.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "foundation/app_info.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "platform/as_user.h"
#include "platform/trusted_program.h"
#include "services/downloader.h"
#include "services/remote_support.h"

namespace tavo {
namespace {

// Hosts outside the maker's domain that may still receive a support session.
constexpr const char* kCarriedRelayHosts[] = {kVncBuiltInRelayHost};

// Accepts "localhost", "::1" and any dotted IPv4 address whose first byte is 127, such as
// 127.0.0.2. Other IPv6 spellings are refused, and no name is looked up.
bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 &&
           (ntohl(address.s_addr) >> 24) == 127;
}

std::string WithoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// The test setting, when present and pointing at loopback over https.
bool TestEndpoint(MakerEndpoint& endpoint) {
    const char* value = std::getenv(kMakerEndpointVariable);
    if (!value || *value == '\0') return false;
    const std::string text = Trim(value);
    // The first blank separates the base URL from the authority file; everything after it,
    // trimmed, is the file, and without a blank the file stays empty.
    const size_t blank = text.find(' ');
    const std::string base = WithoutTrailingSlash(text.substr(0, blank));
    if (!StartsWith(base, "https://") || !IsLoopbackHost(HostOfUrl(base))) {
        WriteLog(std::string(kMakerEndpointVariable) +
                 " ignoriert (nur https auf loopback): " + base);
        return false;
    }
    const std::string authority = blank == std::string::npos ? "" : Trim(text.substr(blank + 1));
    // Root trusts no endpoint another account could have set up: the authority must be a file
    // of root's that no one else can change or swap.
    if (platform::EffectiveUser().uid == 0 &&
        (authority.empty() || !platform::OpenTrustedProgram(authority).ok())) {
        WriteLog(std::string(kMakerEndpointVariable) +
                 " ignoriert (als root nur mit einer Zertifizierungsstelle von root): " + base);
        return false;
    }
    endpoint.baseUrl = base;
    endpoint.authorityFile = authority;
    return true;
}

}  // namespace

MakerEndpoint MakerEndpointInForce() {
    MakerEndpoint endpoint;
    if (TestEndpoint(endpoint)) return endpoint;
    std::string address = AppInfo.MakerWebAddress;
    // Whatever scheme the address names, the maker is asked over https.
    if (const size_t scheme = address.find("://"); scheme != std::string::npos)
        address.erase(0, scheme + 3);
    endpoint.baseUrl = WithoutTrailingSlash("https://" + address);
    return endpoint;
}

std::string MakerUrl(const std::string& request) {
    return MakerEndpointInForce().baseUrl + request;
}

void PrepareMakerDownload(TDownloader& downloader) {
    downloader.RequireTls = true;
    downloader.TrustedAuthorityFile = MakerEndpointInForce().authorityFile;
}

std::string HostOfUrl(const std::string& url) {
    std::string rest = url;
    if (const size_t scheme = rest.find("://"); scheme != std::string::npos)
        rest.erase(0, scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string::npos) rest.erase(0, at + 1);
    if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
    return rest.substr(0, rest.find(':'));
}

bool RelayHostAccepted(const std::string& host) {
    const std::string wanted = LowerCase(host);
    if (wanted.empty()) return false;
    // The carried hosts are compared with the lower-cased host exactly as they are written.
    for (const char* carried : kCarriedRelayHosts)
        if (wanted == carried) return true;
    std::string domain = LowerCase(HostOfUrl(MakerEndpointInForce().baseUrl));
    if (StartsWith(domain, "www.")) domain.erase(0, 4);
    if (domain.empty()) return false;
    return wanted == domain || (wanted.size() > domain.size() + 1 &&
                                wanted.compare(wanted.size() - domain.size() - 1, std::string::npos,
                                               "." + domain) == 0);
}

}  // namespace tavo
