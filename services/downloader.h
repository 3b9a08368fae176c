#pragma once

#include <functional>
#include <string>

#include "foundation/stream.h"

namespace tavo {

// Fetches one URL into memory, a text or a file, always from the server. Addresses that
// begin with "https:" take the TLS path (certificate and host name verified against the
// system's store); everything else is plain HTTP with every cache bypassed. Progress goes
// out as status texts: logged, handed to OnStatus and, when asked, to the wait window.
class TDownloader {
  public:
    using StatusHandler = std::function<void(TDownloader&, const std::string&)>;

    std::string RequestText = "Anfrage:";
    std::string ReceivedText = "Empfangen:";
    std::string FinishedText = "beendet";
    bool Verbose = true;
    bool ShowWaitWindow = false;
    StatusHandler OnStatus;
    // The authorities the TLS path trusts; empty: the system's store. Tests name their own.
    std::string TrustedAuthorityFile;

    // On success the stream holds the body, positioned at 0.
    bool DownloadToStream(const std::string& url, TMemoryStream& stream);
    // The body as lines, each ended by CR LF, cut at the first zero byte; empty on failure.
    bool DownloadToString(const std::string& url, std::string& text);
    // The body replaces fileName only when it arrived whole; a failure leaves no file.
    bool DownloadToFile(const std::string& url, const std::string& fileName);

  private:
    bool DownloadPlain(std::string url, TMemoryStream& stream);
    bool DownloadTls(const std::string& url, TMemoryStream& stream);
    void StatusChanged(const std::string& text);
    void Log(const std::string& text) const;
};

// A downloader with its default settings, for one text.
bool DownloadText(const std::string& url, std::string& text);

// The body as 8-bit text lines (CR LF, LF and CR end a line), each followed by CR LF; the
// body counts up to its first zero byte.
std::string BodyAsLines(std::string_view body);

}  // namespace tavo
