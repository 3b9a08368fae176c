#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/stream.h"

namespace tavo {

// Fetches one URL into memory, a text or a file, always from the server. Addresses that
// begin with "https:" take the TLS path (certificate and host name verified against the
// system's store); everything else is plain HTTP with every cache bypassed. Progress goes
// out as status texts: logged, handed to OnStatus and, when asked, to the wait window.
//
// Every fetch is bounded: a connect time-out, a stall time-out (no byte for that long), a
// time-out for the whole transfer, a redirect limit and a size limit. A file is written to
// disk as it arrives, never held in memory. A failure leaves its German reason in
// LastErrorText (placeholders with their values after "|", as for ShowNotice).
class TDownloader {
  public:
    using StatusHandler = std::function<void(TDownloader&, const std::string&)>;

    std::string RequestText = "Anfrage:";
    std::string ReceivedText = "Empfangen:";
    std::string FinishedText = "beendet";
    bool Verbose = true;
    // The wait window shows the transfer, with its cancel button.
    bool ShowWaitWindow = false;
    StatusHandler OnStatus;
    // The authorities the TLS path trusts; empty: the system's store. Tests name their own.
    std::string TrustedAuthorityFile;
    // Only "https:" addresses are fetched, and a redirect may lead to https only.
    bool RequireTls = false;

    std::int64_t MaxBytes = 16 * 1024 * 1024;
    int ConnectTimeoutMs = 20000;
    int StallTimeoutMs = 30000;
    int TotalTimeoutMs = 15 * 60 * 1000;
    long MaxRedirects = 5;
    // Asked while the transfer runs; true ends it (a closed window, an orderly end).
    std::function<bool()> Cancelled;

    std::string LastErrorText;

    // On success the stream holds the body, positioned at 0.
    bool DownloadToStream(const std::string& url, TMemoryStream& stream);
    // The body as lines, each ended by CR LF, cut at the first zero byte; empty on failure.
    bool DownloadToString(const std::string& url, std::string& text);
    // The body goes to a new file beside fileName (0600, no link followed) as it arrives and
    // replaces fileName only when it arrived whole; a failure leaves no file.
    bool DownloadToFile(const std::string& url, const std::string& fileName);

  private:
    using BodyWriter = std::function<bool(const char*, size_t)>;
    bool Download(std::string url, const BodyWriter& write, std::int64_t& total);
    bool DownloadPlain(std::string url, const BodyWriter& write, std::int64_t& total);
    bool DownloadTls(const std::string& url, const BodyWriter& write, std::int64_t& total);
    void StatusChanged(const std::string& text);
    void Log(const std::string& text) const;
    void Fail(const std::string& text);
};

// A downloader with its default settings, for one text.
bool DownloadText(const std::string& url, std::string& text);

// The body as 8-bit text lines (CR LF, LF and CR end a line), each followed by CR LF; the
// body counts up to its first zero byte.
std::string BodyAsLines(std::string_view body);

}  // namespace tavo
