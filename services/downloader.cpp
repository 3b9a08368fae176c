#include "services/downloader.h"

#include <curl/curl.h>

#include <memory>
#include <span>

#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/process_messages.h"
#include "foundation/wait_window.h"
#include "payload/whole_file.h"

namespace tavo {
namespace {

constexpr long kReadChunk = 8192;
constexpr long kPlainConnectSeconds = 60;
constexpr int kPollMs = 50;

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
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return Easy(initialised ? curl_easy_init() : nullptr);
}

// What the body callback needs: the stream, the running total and who to tell.
struct BodySink {
    TMemoryStream* stream = nullptr;
    std::int64_t total = 0;
    std::function<void(std::int64_t)> onChunk;
    bool failed = false;
};

size_t TakeBody(char* data, size_t size, size_t count, void* context) {
    auto& sink = *static_cast<BodySink*>(context);
    const size_t bytes = size * count;
    if (!sink.stream->WriteAll(data, bytes)) {
        sink.failed = true;
        return 0;  // ends the transfer with a write error
    }
    sink.total += static_cast<std::int64_t>(bytes);
    if (sink.onChunk) sink.onChunk(sink.total);
    return bytes;
}

// Runs one transfer to its end, letting window messages run between the waits, so the
// window stays alive even while a slow server has not answered yet.
CURLcode RunTransfer(CURL* easy) {
    Multi multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        if (running == 0) break;
        curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
        ProcessMessages();
    }
    CURLcode result = CURLE_RECV_ERROR;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            result = message->data.result;
    }
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

std::string ErrorMessage(CURLcode code, const char* buffer) {
    return buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

long ResponseCode(CURL* easy) {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::string ByteCount(std::int64_t bytes) {
    return GroupedInt(bytes, true) + " Byte";
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

void TDownloader::Log(const std::string& text) const {
    if (Verbose) WriteLog(text);
}

void TDownloader::StatusChanged(const std::string& text) {
    Log("StatusChanged: " + text);
    if (OnStatus) OnStatus(*this, text);
    if (ShowWaitWindow) SetWaitInfo(text);
    if (Verbose) ProcessMessages();
}

bool TDownloader::DownloadToStream(const std::string& url, TMemoryStream& stream) {
    if (StartsWith(url, "https:")) return DownloadTls(url, stream);
    return DownloadPlain(url, stream);
}

// The plain path asks the server itself: no cache of ours, and the no-cache headers tell
// every proxy on the way the same. Redirects are followed, error pages count as bodies.
bool TDownloader::DownloadPlain(std::string url, TMemoryStream& stream) {
    Log("DownloadURL_NOCache_Intern:" + url);
    if (ShowWaitWindow) StartWait("Download " + url, false, false);
    if (!StartsWith(url, "http:")) url = "http://" + url;
    BodySink sink{&stream, 0,
                  [this](std::int64_t total) { StatusChanged(ReceivedText + ByteCount(total)); }};
    bool result = false;
    Easy easy = NewEasy();
    StatusChanged(RequestText + url);
    if (!easy) {
        Log("Error:InternetOpen");
    } else {
        stream.Clear();
        char error[CURL_ERROR_SIZE] = {};
        HeaderList headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
        if (headers) curl_slist_append(headers.get(), "Pragma: no-cache");
        CURL* handle = easy.get();
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_USERAGENT, "wexa");
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kPlainConnectSeconds);
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReadChunk);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, TakeBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
        if (!TrustedAuthorityFile.empty())
            curl_easy_setopt(handle, CURLOPT_CAINFO, TrustedAuthorityFile.c_str());
        const CURLcode code = RunTransfer(handle);
        if (code == CURLE_OK) {
            result = sink.total > 0;
        } else if (ResponseCode(handle) == 0) {
            Log("Error:InternetOpenUrl");
        } else {
            // A body cut off half-way is no download.
            Log("Error:InternetReadFile: " + ErrorMessage(code, error));
        }
        if (!result) stream.Clear();
        stream.Seek(0);
    }
    StatusChanged(FinishedText + ByteCount(sink.total));
    if (ShowWaitWindow) EndWait();
    return result;
}

// The TLS path verifies the server's certificate and host name; any failure, an HTTP
// error status included, is a failed download.
bool TDownloader::DownloadTls(const std::string& url, TMemoryStream& stream) {
    Log("DownloadURL_NOCache_Intern_SSL:" + url);
    Easy easy = NewEasy();
    if (!easy) {
        Log("Error:InternetOpen: " + std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
        return false;
    }
    stream.Clear();
    BodySink sink{&stream, 0, nullptr};
    char error[CURL_ERROR_SIZE] = {};
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReadChunk);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, TakeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    if (!TrustedAuthorityFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, TrustedAuthorityFile.c_str());
    const CURLcode code = RunTransfer(handle);
    if (code != CURLE_OK) {
        Log("Error:InternetOpen: " + ErrorMessage(code, error));
        stream.Clear();
        return false;
    }
    stream.Seek(0);
    StatusChanged(FinishedText + ByteCount(stream.Size()));
    return true;
}

bool TDownloader::DownloadToString(const std::string& url, std::string& text) {
    text.clear();
    TMemoryStream body;
    if (!DownloadToStream(url, body)) return false;
    text = BodyAsLines(body.View());
    return true;
}

bool TDownloader::DownloadToFile(const std::string& url, const std::string& fileName) {
    TMemoryStream body;
    if (!DownloadToStream(url, body)) return false;
    return WriteWholeFile(fileName, std::span(body.Bytes()));
}

bool DownloadText(const std::string& url, std::string& text) {
    TDownloader downloader;
    return downloader.DownloadToString(url, text);
}

std::string BodyAsLines(std::string_view body) {
    body = body.substr(0, body.find('\0'));
    std::string text;
    size_t start = 0;
    while (start < body.size()) {
        const size_t end = body.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            text.append(body.substr(start)).append("\r\n");
            break;
        }
        text.append(body.substr(start, end - start)).append("\r\n");
        start = end + 1;
        if (body[end] == '\r' && start < body.size() && body[start] == '\n') ++start;
    }
    return text;
}

}  // namespace tavo
