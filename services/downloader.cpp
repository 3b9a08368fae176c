/*
 * Fetches one URL over libcurl, driving the library's multi interface from the caller's own
 * thread. Download checks the scheme and picks the plain or the TLS path. Each path sets up one
 * easy handle, shares a Transfer record with the body and header callbacks and hands it to
 * RunTransfer. RunTransfer polls in short steps and runs window messages between them, ending the
 * transfer itself on cancel, stall or overall time-out. FailureReason then turns our own end
 * reason, or else the library's code, into a German text with "%a"/"%b" placeholders. The public
 * helpers supply the BodyWriter that puts the bytes into a stream, a text or a temporary file.
 */
#include "services/downloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/process_messages.h"
#include "foundation/wait_window.h"
#include "payload/whole_file.h"
#include "platform/unique_fd.h"

namespace tavo {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Asks the library for a receive buffer of this size.
constexpr long kReadChunk = 8192;
// Longest wait for socket activity before the loop looks at cancel and the time-outs again.
constexpr int kPollMs = 50;

// Deleters let unique_ptr release the library's handles on every return path.
struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiFree {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using Multi = std::unique_ptr<CURLM, MultiFree>;
using HeaderList = std::unique_ptr<curl_slist, ListFree>;

// The library's process-wide set-up, done once before the first handle.
Easy NewEasy() {
    // A function-local static, so the global set-up runs once per process. If it fails, every
    // later call yields a null handle and the callers report a failed download.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return Easy(initialised ? curl_easy_init() : nullptr);
}

// Why a transfer was ended by us rather than by the library.
enum class Ended { no, cancelled, stalled, tooLong, tooLarge, writeFailed };

// What the callbacks and the transfer loop share.
struct Transfer {
    // Points at the caller's writer, which must outlive the transfer.
    const std::function<bool(const char*, size_t)>* write = nullptr;
    std::int64_t maxBytes = 0;
    // Set only on the plain path, where it reports the running byte count as a status text.
    std::function<void(std::int64_t)> onChunk;
    // Body bytes accepted so far; headers are not counted.
    std::int64_t total = 0;
    Ended ended = Ended::no;
    // Touched by both callbacks, so arriving headers also count as activity for the stall
    // time-out.
    Clock::time_point lastActivity = Clock::now();
};

// libcurl's write callback for body data.
size_t TakeBody(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    transfer.lastActivity = Clock::now();
    // The limit is checked before writing, so no more than maxBytes ever reaches the writer. With
    // maxBytes 8000, total 100 and a chunk of 8192, 8292 > 8000 and nothing of that chunk is
    // written.
    if (transfer.total + static_cast<std::int64_t>(bytes) > transfer.maxBytes) {
        transfer.ended = Ended::tooLarge;
        // Any return value other than the byte count makes libcurl abort; ended records why, and
        // FailureReason reads it before the library's code.
        return 0;  // ends the transfer with a write error
    }
    if (!(*transfer.write)(data, bytes)) {
        transfer.ended = Ended::writeFailed;
        return 0;
    }
    transfer.total += static_cast<std::int64_t>(bytes);
    if (transfer.onChunk) transfer.onChunk(transfer.total);
    return bytes;
}

// Headers are accepted unchanged; only the activity time is refreshed.
size_t TakeHeader(char*, size_t size, size_t count, void* context) {
    static_cast<Transfer*>(context)->lastActivity = Clock::now();
    return size * count;
}

struct Limits {
    milliseconds stall;
    milliseconds whole;
    std::function<bool()> cancelled;
};

// The time-outs, and the caller's or the wait window's cancel.
Limits Bounds(const TDownloader& d) {
    // The lambda captures the downloader by reference, so these limits are valid only while that
    // object lives, which holds for the synchronous RunTransfer call. The wait window counts as
    // cancelled once it no longer runs.
    return Limits{milliseconds(d.StallTimeoutMs), milliseconds(d.TotalTimeoutMs), [&d] {
                      return (d.Cancelled && d.Cancelled()) || (d.ShowWaitWindow && !WaitRunning());
                  }};
}

// Runs one transfer to its end, letting window messages run between the waits, so the
// window stays alive (and its cancel button works) while a slow server has not answered.
CURLcode RunTransfer(CURL* easy, Transfer& transfer, const Limits& limits) {
    // A private multi handle for this single easy handle. Perform and poll never block longer than
    // kPollMs, which the window-message loop needs.
    Multi multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
    const Clock::time_point start = Clock::now();
    // The stall clock starts with the transfer and not when the Transfer record was built.
    transfer.lastActivity = start;
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        // A callback may have set ended inside curl_multi_perform; the loop leaves at once, with
        // no further poll.
        if (running == 0 || transfer.ended != Ended::no) break;
        const Clock::time_point now = Clock::now();
        // Order matters: a cancel wins over a stall, and a stall over the overall time-out, so the
        // reported reason is the most direct one.
        if (limits.cancelled && limits.cancelled()) {
            transfer.ended = Ended::cancelled;
        } else if (now - transfer.lastActivity > limits.stall) {
            transfer.ended = Ended::stalled;
        } else if (now - start > limits.whole) {
            transfer.ended = Ended::tooLong;
        }
        if (transfer.ended != Ended::no) break;
        curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
        ProcessMessages();
    }
    // Default result when no completion message arrives: aborted if we ended the transfer, else a
    // receive error. A DONE message for this handle replaces it with the library's own code.
    CURLcode result = transfer.ended == Ended::no ? CURLE_RECV_ERROR : CURLE_ABORTED_BY_CALLBACK;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            result = message->data.result;
    }
    // The handle is detached before the multi handle is freed, so the caller can still query it
    // for the response code and verify result.
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

// Prefers the detailed text libcurl wrote into the error buffer, falling back to the generic text
// for the code when the buffer is empty.
std::string LibraryMessage(CURLcode code, const char* buffer) {
    return buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

long ResponseCode(CURL* easy) {
    long code = 0;
    // Stays 0 when no HTTP response arrived, which DownloadPlain uses to tell a failed connection
    // from a failed read.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::string ByteCount(std::int64_t bytes) {
    return GroupedInt(bytes, true) + " Byte";
}

// Case-sensitive, so "HTTPS:" does not count as TLS.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The certificate's fault as the user reads it.
std::string CertificateReason(CURL* easy, const std::string& url) {
    // The verify result OpenSSL gave for the peer chain, read after the transfer has failed.
    long verify = X509_V_OK;
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
    switch (verify) {
        // The chain is good (the library checks the name after it), so the name was wrong.
        case X509_V_OK:
        case X509_V_ERR_UNSPECIFIED:
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return "Das Zertifikat des Servers gilt nicht für die Adresse %a.|" + url;
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return "Das Zertifikat des Servers %a ist abgelaufen.|" + url;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return "Das Zertifikat des Servers %a ist noch nicht gültig.|" + url;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            return "Das Zertifikat des Servers %a ist selbst ausgestellt und nicht "
                   "vertrauenswürdig.|" +
                   url;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return "Das Zertifikat des Servers %a stammt von keiner vertrauenswürdigen "
                   "Stelle.|" +
                   url;
        default:
            // Unlisted codes keep OpenSSL's own English text as the second placeholder value.
            return "Das Zertifikat des Servers %a ist nicht gültig (%b).|" + url + "|" +
                   X509_verify_cert_error_string(verify);
    }
}

// A failed transfer's reason in German.
std::string FailureReason(CURL* easy, CURLcode code, const Transfer& transfer,
                          const std::string& url, std::int64_t maxBytes, const char* error) {
    // Our own end reasons come first, because the library then reports only a generic write or
    // abort code.
    switch (transfer.ended) {
        case Ended::cancelled:
            return "Der Download wurde abgebrochen.";
        case Ended::stalled:
            return "Der Server %a sendet keine Daten (Zeitüberschreitung).|" + url;
        case Ended::tooLong:
            return "Der Download von %a dauert zu lange (Zeitüberschreitung).|" + url;
        case Ended::tooLarge:
            return "Die Antwort von %a ist größer als erwartet (mehr als %b).|" + url + "|" +
                   ByteCount(maxBytes);
        case Ended::writeFailed:
            return "Die geladene Datei konnte nicht geschrieben werden.";
        case Ended::no:
            break;
    }
    // Only reached when the library itself ended the transfer.
    switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
            return CertificateReason(easy, url);
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "Der Server %a leitet auf eine unverschlüsselte Adresse um; sie wird nicht "
                   "geladen.|" +
                   url;
        case CURLE_TOO_MANY_REDIRECTS:
            return "Der Server %a leitet zu oft weiter.|" + url;
        // The library's size limit, set from MaxBytes in SetCommonOptions, trips before any body
        // arrives when the server announces a larger size; TakeBody covers bodies of unannounced
        // length.
        case CURLE_FILESIZE_EXCEEDED:
            return "Die Antwort von %a ist größer als erwartet (mehr als %b).|" + url + "|" +
                   ByteCount(maxBytes);
        case CURLE_OPERATION_TIMEDOUT:
            return "Der Server %a antwortet nicht (Zeitüberschreitung beim Verbindungsaufbau).|" +
                   url;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return "Der Server %a ist nicht erreichbar.|" + url;
        // Raised only where FAILONERROR is set, that is on the TLS path, so the response code is
        // the HTTP status of 400 or above.
        case CURLE_HTTP_RETURNED_ERROR:
            return "Der Server %a meldet den Fehler %b.|" + url + "|" +
                   std::to_string(ResponseCode(easy));
        case CURLE_SSL_CONNECT_ERROR:
            return "Die verschlüsselte Verbindung zu %a kam nicht zustande (%b).|" + url + "|" +
                   LibraryMessage(code, error);
        default:
            return "Der Download von %a ist fehlgeschlagen (%b).|" + url + "|" +
                   LibraryMessage(code, error);
    }
}

// The options both paths share: the bounds and the callbacks.
void SetCommonOptions(CURL* handle, const std::string& url, Transfer& transfer, char* error,
                      const TDownloader& d) {
    // libcurl keeps pointers to the URL, the error buffer and the transfer, so all three must
    // outlive RunTransfer; the callers keep them in scope for it.
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, d.MaxRedirects);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(d.ConnectTimeoutMs));
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(d.MaxBytes));
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReadChunk);
    // Keeps libcurl from using signals, for example for name-resolution time-outs.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, TakeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, TakeHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    // Replaces the default authority store with the named file; empty leaves libcurl's default.
    if (!d.TrustedAuthorityFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, d.TrustedAuthorityFile.c_str());
}

}  // namespace

// Every log line, status lines included, is dropped when Verbose is false.
void TDownloader::Log(const std::string& text) const {
    if (Verbose) WriteLog(text);
}

void TDownloader::Fail(const std::string& text) {
    LastErrorText = text;
    Log("Download-Fehler: " + text);
}

// Fans one status text out to the log, the handler and the wait window; window messages run only
// in verbose mode.
void TDownloader::StatusChanged(const std::string& text) {
    Log("StatusChanged: " + text);
    if (OnStatus) OnStatus(*this, text);
    if (ShowWaitWindow) SetWaitInfo(text);
    if (Verbose) ProcessMessages();
}

// Entry point of all three public fetches; clears the previous error and total first.
bool TDownloader::Download(std::string url, const BodyWriter& write, std::int64_t& total) {
    LastErrorText.clear();
    total = 0;
    // The refusal comes before the wait window opens, so nothing is shown for an address that is
    // never fetched.
    if (RequireTls && !StartsWith(url, "https:")) {
        Log("DownloadURL_NOCache_Intern:" + url);
        Fail("Die Adresse %a ist nicht verschlüsselt (kein https); sie wird nicht geladen.|" + url);
        return false;
    }
    if (ShowWaitWindow) StartWait("Download " + url, true, false);
    const bool result = StartsWith(url, "https:") ? DownloadTls(url, write, total)
                                                  : DownloadPlain(url, write, total);
    // Closed on both outcomes, so the window never outlives the fetch.
    if (ShowWaitWindow) EndWait();
    return result;
}

// The plain path asks the server itself: no cache of ours, and the no-cache headers tell
// every proxy on the way the same. Redirects are followed, error pages count as bodies.
bool TDownloader::DownloadPlain(std::string url, const BodyWriter& write, std::int64_t& total) {
    Log("DownloadURL_NOCache_Intern:" + url);
    if (!StartsWith(url, "http:")) url = "http://" + url;
    Transfer transfer{&write, MaxBytes,
                      [this](std::int64_t sum) { StatusChanged(ReceivedText + ByteCount(sum)); }};
    bool result = false;
    Easy easy = NewEasy();
    StatusChanged(RequestText + url);
    if (!easy) {
        Log("Error:InternetOpen");
        Fail("Der Download von %a ist fehlgeschlagen.|" + url);
    } else {
        char error[CURL_ERROR_SIZE] = {};
        // If the first append fails the list stays null and the request goes without the no-cache
        // headers.
        HeaderList headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
        if (headers) curl_slist_append(headers.get(), "Pragma: no-cache");
        CURL* handle = easy.get();
        SetCommonOptions(handle, url, transfer, error, *this);
        curl_easy_setopt(handle, CURLOPT_USERAGENT, "wexa");
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        // Redirects may move to https as well, unlike the TLS path, which allows https only.
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        const CURLcode code = RunTransfer(handle, transfer, Bounds(*this));
        if (code == CURLE_OK) {
            // A completed transfer without body bytes is a failure here, whereas the TLS path
            // accepts an empty body.
            result = transfer.total > 0;
            if (!result) Fail("Der Server %a hat keine Daten gesendet.|" + url);
        } else {
            // A body cut off half-way is no download.
            Log(ResponseCode(handle) == 0
                    ? "Error:InternetOpenUrl"
                    : "Error:InternetReadFile: " + LibraryMessage(code, error));
            // The log line keeps the library's text; LastErrorText gets the user-facing reason.
            Fail(FailureReason(handle, code, transfer, url, MaxBytes, error));
        }
    }
    // The partial count is reported on failure too, and the finished status goes out either way.
    total = transfer.total;
    StatusChanged(FinishedText + ByteCount(transfer.total));
    return result;
}

// The TLS path verifies the server's certificate and host name; any failure, an HTTP
// error status included, is a failed download.
bool TDownloader::DownloadTls(const std::string& url, const BodyWriter& write,
                              std::int64_t& total) {
    Log("DownloadURL_NOCache_Intern_SSL:" + url);
    Easy easy = NewEasy();
    if (!easy) {
        Log("Error:InternetOpen: " + std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
        Fail("Der Download von %a ist fehlgeschlagen.|" + url);
        return false;
    }
    // No progress handler, so the TLS path sends no per-chunk status and no request status.
    Transfer transfer{&write, MaxBytes, nullptr};
    char error[CURL_ERROR_SIZE] = {};
    CURL* handle = easy.get();
    SetCommonOptions(handle, url, transfer, error, *this);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // Value 2 makes libcurl require the certificate to match the host name.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // HTTP status 400 and above then fails the transfer, so an error page is never taken as the
    // body.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    const CURLcode code = RunTransfer(handle, transfer, Bounds(*this));
    // Set before the result check, so a failed fetch still reports how much arrived.
    total = transfer.total;
    if (code != CURLE_OK) {
        Log("Error:InternetOpen: " + LibraryMessage(code, error));
        Fail(FailureReason(handle, code, transfer, url, MaxBytes, error));
        return false;
    }
    StatusChanged(FinishedText + ByteCount(transfer.total));
    return true;
}

bool TDownloader::DownloadToStream(const std::string& url, TMemoryStream& stream) {
    // Cleared before and again on failure, so a failed fetch never leaves a partial body in the
    // stream.
    stream.Clear();
    const BodyWriter write = [&stream](const char* data, size_t bytes) {
        return stream.WriteAll(data, bytes);
    };
    std::int64_t total = 0;
    const bool result = Download(url, write, total);
    if (!result) stream.Clear();
    stream.Seek(0);
    return result;
}

bool TDownloader::DownloadToString(const std::string& url, std::string& text) {
    text.clear();
    TMemoryStream body;
    if (!DownloadToStream(url, body)) return false;
    // The body view is converted to CR LF lines with BodyAsLines.
    text = BodyAsLines(body.View());
    return true;
}

bool TDownloader::DownloadToFile(const std::string& url, const std::string& fileName) {
    // The body goes to a temporary file next to the target, so a failed fetch never touches an
    // existing fileName.
    const std::string temporary = TemporaryNameBeside(fileName);
    platform::UniqueFd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        LastErrorText = "Die Datei %a kann nicht angelegt werden.|" + fileName;
        Log("Download-Fehler: " + LastErrorText);
        return false;
    }
    const BodyWriter write = [&fd](const char* data, size_t bytes) {
        // Loops because write may accept fewer bytes than asked; a return of 0 or less fails the
        // transfer as writeFailed.
        while (bytes > 0) {
            const ssize_t n = ::write(fd.get(), data, bytes);
            if (n <= 0) return false;
            data += n;
            bytes -= static_cast<size_t>(n);
        }
        return true;
    };
    std::int64_t total = 0;
    // The data is flushed to disk before the rename, so the replaced file is never seen without
    // its contents.
    bool result = Download(url, write, total) && ::fsync(fd.get()) == 0;
    // Closes the descriptor before PutInPlace moves the file.
    fd = platform::UniqueFd();
    if (result && !PutInPlace(temporary, fileName, false, 0600)) {
        Fail("Die Datei %a kann nicht angelegt werden.|" + fileName);
        result = false;
    }
    // Any failure, a failed fsync included, removes the temporary file.
    if (!result) ::unlink(temporary.c_str());
    return result;
}

// A fresh downloader each call, so no settings or error text carry over.
bool DownloadText(const std::string& url, std::string& text) {
    TDownloader downloader;
    return downloader.DownloadToString(url, text);
}

std::string BodyAsLines(std::string_view body) {
    // find yields npos when no zero byte is present, and substr then keeps the whole body.
    body = body.substr(0, body.find('\0'));
    std::string text;
    size_t start = 0;
    // Each line ends at the first CR or LF; "a\r\nb\nc" becomes "a\r\n", "b\r\n", "c\r\n". An
    // empty body gives an empty text.
    while (start < body.size()) {
        const size_t end = body.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            // A last line without a terminator still gets CR LF.
            text.append(body.substr(start)).append("\r\n");
            break;
        }
        text.append(body.substr(start, end - start)).append("\r\n");
        start = end + 1;
        // A CR directly followed by LF ends one line, not two; a final terminator adds no empty
        // line, as the loop stops at the end.
        if (body[end] == '\r' && start < body.size() && body[start] == '\n') ++start;
    }
    return text;
}

}  // namespace tavo
