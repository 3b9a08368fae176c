/*
 * Tests the downloader against a loopback HTTP server, run as a Python child process, and against
 * a port that refuses connections. A download takes one of two paths. Addresses that do not start
 * with lower-case https go the plain path, which reports each step through OnStatus and writes log
 * lines. The TLS path checks the server's certificate against TrustedAuthorityFile and reports
 * only a final status. The fixture captures the log and every status text, so the tests can check
 * bounds, cancellation, the wait window, how files are written and how error texts are built.
 */
#include "services/downloader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/process_messages.h"
#include "foundation/wait_window.h"
#include "tests/support/temp_root.h"
#include "tests/support/test_ca.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The loopback server of http_test_server.py, ended when its standard input closes.
class LoopbackServer {
  public:
    // Each optional certificate argument is passed on the server's command line after the script
    // path. With an empty list the server speaks plain http.
    explicit LoopbackServer(const std::vector<std::string>& certificate = {}) {
        int in[2], out[2];
        // If a pipe cannot be made, no child is started and port_ stays 0; each test asserts a
        // positive port before it uses the server.
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        // In the child, the pipes become standard input and output, so the parent can read the
        // port and can end the server by closing input_.
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            std::vector<std::string> args{"python3", TAVO_TEST_HTTP_SERVER};
            args.insert(args.end(), certificate.begin(), certificate.end());
            std::vector<char*> argv;
            // execvp needs non-const char pointers; these point into args, which stays alive until
            // the exec.
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp("python3", argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        FILE* output = ::fdopen(out[0], "r");
        // Only the first integer the server prints is read, and it is taken as the port. The read
        // end is closed right after.
        if (output && std::fscanf(output, "%d", &port_) != 1) port_ = 0;
        if (output) std::fclose(output);
    }
    // Closing the server's input ends it; waitpid then reaps the child, so no server outlives the
    // test.
    ~LoopbackServer() {
        if (input_ >= 0) ::close(input_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    int port() const { return port_; }
    std::string At(const std::string& scheme, const std::string& path) const {
        return scheme + "127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    // This stays -1 when the pipes fail, so the destructor then waits for nothing.
    pid_t pid_ = -1;
    int input_ = -1;
    int port_ = 0;
};

// A loopback port that refuses connections: bound by the test but never listened on.
class RefusingPort {
  public:
    // The address is zeroed, so the port is 0 and the kernel picks a free loopback port;
    // getsockname reads it back. The socket never listens, so connections to it are refused.
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    // The socket stays bound until destruction, so no other process can take the port during the
    // test.
    ~RefusingPort() { ::close(fd_); }
    std::string Url(const std::string& scheme) const {
        return scheme + "127.0.0.1:" + std::to_string(port_) + "/x";
    }

  private:
    int fd_;
    // This stays 0 if bind or getsockname fails.
    int port_ = 0;
};

class Downloader : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        // The log goes to a buffer that Log() reads. The no_proxy setting keeps the loopback
        // addresses out of any proxy named in the environment.
        AppInfo.LogBuffer = std::string();
        AppInfo.BufferEnabled = true;
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        // Every status text is kept in order, so the tests can check the first, the last and the
        // ones in between.
        downloader_.OnStatus = [this](TDownloader&, const std::string& text) {
            statuses_.push_back(text);
        };
    }
    // An unset buffer reads as empty, so searches in it simply find nothing.
    std::string Log() const { return AppInfo.LogBuffer.value_or(""); }

    test::TempRoot root_;
    TDownloader downloader_;
    std::vector<std::string> statuses_;
};

TEST_F(Downloader, PlainPathAnnouncesReportsEachReadAndEnds) {
    LoopbackServer server;
    ASSERT_GT(server.port(), 0);
    TMemoryStream body;
    // Without a scheme the address is fetched as http.
    const std::string url = server.At("", "/big");
    ASSERT_TRUE(downloader_.DownloadToStream(url, body));
    // The /big body is 100000 bytes. byte k is k % 251, so byte 300 is 49. The stream is rewound
    // to position 0 after the download.
    EXPECT_EQ(body.Size(), 100000);
    EXPECT_EQ(body.Position(), 0);
    EXPECT_EQ(static_cast<unsigned char>(body.View()[300]), 300 % 251);

    ASSERT_GE(statuses_.size(), 3u);
    EXPECT_EQ(statuses_.front(), "Anfrage:http://" + url);
    EXPECT_EQ(statuses_.back(), "beendet100.000 Byte");
    EXPECT_EQ(statuses_[statuses_.size() - 2], "Empfangen:100.000 Byte");
    long before = 0;
    // The loop covers every status between the request and the final one, including the last
    // "Empfangen" line.
    for (size_t i = 1; i + 1 < statuses_.size(); ++i) {
        const std::string& s = statuses_[i];
        ASSERT_EQ(s.rfind("Empfangen:", 0), 0u) << s;
        std::string digits;
        // Only the digits are kept, so the thousands separator drops out: "Empfangen:16.384 Byte"
        // gives 16384.
        for (char c : s.substr(10)) {
            if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
        }
        const long total = std::stol(digits);
        EXPECT_GT(total, before);
        // Each step of the running total is at most 8192 bytes, so no single report covers more
        // than 8192 bytes.
        EXPECT_LE(total - before, 8192) << s;
        before = total;
    }
    EXPECT_NE(Log().find("DownloadURL_NOCache_Intern:" + url), std::string::npos);
    EXPECT_NE(Log().find("StatusChanged: beendet100.000 Byte"), std::string::npos);
}

TEST_F(Downloader, PlainPathAsksEveryCacheToStandAside) {
    LoopbackServer server;
    std::string text;
    ASSERT_TRUE(downloader_.DownloadToString(server.At("http://", "/headers"), text));
    // The /headers path echoes the two cache headers of the request, separated by a bar; both must
    // say no-cache.
    EXPECT_EQ(text, "no-cache|no-cache\r\n");
}

TEST_F(Downloader, PlainPathTakesErrorPagesAndRefusesEmptyBodies) {
    LoopbackServer server;
    std::string text;
    // On the plain path a 404 error page still counts as a download, and its body is returned.
    EXPECT_TRUE(downloader_.DownloadToString(server.At("http://", "/missing"), text));
    EXPECT_EQ(text, "<html>nicht gefunden</html>\r\n");

    TMemoryStream body;
    // An empty body fails the download, but the final status is still reported with 0 bytes.
    EXPECT_FALSE(downloader_.DownloadToStream(server.At("http://", "/empty"), body));
    EXPECT_EQ(statuses_.back(), "beendet0 Byte");
}

TEST_F(Downloader, UnreachableHostsFailWithTheirLogLines) {
    TMemoryStream body;
    const RefusingPort refusing;
    EXPECT_FALSE(downloader_.DownloadToStream(refusing.Url("http://"), body));
    EXPECT_NE(Log().find("Error:InternetOpenUrl"), std::string::npos);
    EXPECT_EQ(statuses_.back(), "beendet0 Byte");

    statuses_.clear();
    EXPECT_FALSE(downloader_.DownloadToStream(refusing.Url("https://"), body));
    // The TLS path fails with its own log line and sends no status at all.
    EXPECT_NE(Log().find("Error:InternetOpen: "), std::string::npos);
    EXPECT_TRUE(statuses_.empty());  // the TLS path reports no progress of a failure
}

TEST_F(Downloader, UpperCaseHttpsTakesThePlainPath) {
    TMemoryStream body;
    const RefusingPort refusing;
    const std::string url = refusing.Url("HTTPS://");
    EXPECT_FALSE(downloader_.DownloadToStream(url, body));
    EXPECT_NE(Log().find("DownloadURL_NOCache_Intern:" + url), std::string::npos);
    ASSERT_FALSE(statuses_.empty());
    EXPECT_EQ(statuses_.front(), "Anfrage:http://" + url);
}

TEST_F(Downloader, TlsPathVerifiesTheServerAgainstTheTrustedAuthorities) {
    const test::TestCertificates certificates{root_.At("ca")};
    fs::create_directories(certificates.folder);
    ASSERT_TRUE(certificates.Make());
    LoopbackServer server({certificates.Cert("valid"), certificates.Key("valid")});
    ASSERT_GT(server.port(), 0);
    std::string text;
    downloader_.TrustedAuthorityFile = certificates.Authority();
    ASSERT_TRUE(downloader_.DownloadToString(server.At("https://", "/zielip"), text));
    EXPECT_EQ(text, "zielip=127.0.0.1\r\n");
    EXPECT_EQ(statuses_, std::vector<std::string>{"beendet17 Byte"});
    EXPECT_NE(Log().find("DownloadURL_NOCache_Intern_SSL:https://"), std::string::npos);
    EXPECT_EQ(downloader_.LastErrorText, "");

    // The system's store does not know the test's authority.
    downloader_.TrustedAuthorityFile.clear();
    EXPECT_FALSE(downloader_.DownloadToString(server.At("https://", "/zielip"), text));
    EXPECT_EQ(text, "");
    EXPECT_NE(downloader_.LastErrorText.find("keiner vertrauenswürdigen Stelle"),
              std::string::npos);

    // An HTTP error status is an error on this path.
    downloader_.TrustedAuthorityFile = certificates.Authority();
    EXPECT_FALSE(downloader_.DownloadToString(server.At("https://", "/missing"), text));
    // An error text is a template with %a and %b, followed by its arguments separated by bars:
    // here the address and the status 404.
    EXPECT_EQ(downloader_.LastErrorText,
              "Der Server %a meldet den Fehler %b.|" + server.At("https://", "/missing") + "|404");
}

// The maker's endpoints are fetched only over https from a server whose certificate the
// trusted authorities vouch for, and the reason of a refusal is told in German.
TEST_F(Downloader, RefusesEveryServerItCannotAuthenticate) {
    const test::TestCertificates certificates{root_.At("ca")};
    fs::create_directories(certificates.folder);
    ASSERT_TRUE(certificates.Make());
    const struct {
        const char* kind;
        const char* reason;
    } cases[] = {
        {"selfsigned",
         "Das Zertifikat des Servers %a ist selbst ausgestellt und nicht "
         "vertrauenswürdig."},
        {"expired", "Das Zertifikat des Servers %a ist abgelaufen."},
        {"wrongname", "Das Zertifikat des Servers gilt nicht für die Adresse %a."},
    };
    // With RequireTls set, every plain http address is refused; the three certificate kinds each
    // give their own reason.
    downloader_.RequireTls = true;
    downloader_.TrustedAuthorityFile = certificates.Authority();
    for (const auto& c : cases) {
        LoopbackServer server({certificates.Cert(c.kind), certificates.Key(c.kind)});
        ASSERT_GT(server.port(), 0) << c.kind;
        // Starting from "alt" shows that a refused download empties the text instead of leaving
        // the old content.
        std::string text = "alt";
        const std::string url = server.At("https://", "/zielip");
        EXPECT_FALSE(downloader_.DownloadToString(url, text)) << c.kind;
        EXPECT_EQ(text, "") << c.kind;
        EXPECT_EQ(downloader_.LastErrorText, std::string(c.reason) + "|" + url) << c.kind;
    }

    LoopbackServer plain;
    LoopbackServer tls({certificates.Cert("valid"), certificates.Key("valid")});
    std::string text;
    // Plain http is refused before anything is sent.
    const std::string plainUrl = plain.At("http://", "/zielip");
    EXPECT_FALSE(downloader_.DownloadToString(plainUrl, text));
    EXPECT_EQ(
        downloader_.LastErrorText,
        "Die Adresse %a ist nicht verschlüsselt (kein https); sie wird nicht geladen.|" + plainUrl);
    // So is a redirect from the authenticated server to plain http.
    const std::string redirect = tls.At("https://", "/redirect?" + plainUrl);
    EXPECT_FALSE(downloader_.DownloadToString(redirect, text));
    EXPECT_EQ(downloader_.LastErrorText,
              "Der Server %a leitet auf eine unverschlüsselte Adresse um; sie wird nicht "
              "geladen.|" +
                  redirect);
    // A redirect that stays on https is followed.
    const std::string onward = tls.At("https://", "/redirect?" + tls.At("https://", "/zielip"));
    EXPECT_TRUE(downloader_.DownloadToString(onward, text));
    EXPECT_EQ(text, "zielip=127.0.0.1\r\n");
}

// A server that never answers, one that answers too slowly and one that never stops each end
// the download within its bounds, with the reason in German.
TEST_F(Downloader, EveryDownloadEndsWithinItsBounds) {
    LoopbackServer server;
    // The stall and total limits are in milliseconds. MaxBytes is 8192, which the error text shows
    // as "8.192 Byte".
    downloader_.StallTimeoutMs = 400;
    downloader_.TotalTimeoutMs = 1500;
    downloader_.MaxBytes = 8 * 1024;
    const std::string tooLarge = "Die Antwort von %a ist größer als erwartet (mehr als %b).";
    const struct {
        const char* path;
        std::string reason;
        const char* value;  // of %b
    } cases[] = {
        {"/silent", "Der Server %a sendet keine Daten (Zeitüberschreitung).", ""},
        {"/trickle", "Der Download von %a dauert zu lange (Zeitüberschreitung).", ""},
        {"/endless", tooLarge, "|8.192 Byte"},      // no length announced
        {"/huge?100000", tooLarge, "|8.192 Byte"},  // a length above the bound
        {"/loop", "Der Server %a leitet zu oft weiter.", ""},
    };
    for (const auto& c : cases) {
        std::string text = "alt";
        const std::string url = server.At("http://", c.path);
        EXPECT_FALSE(downloader_.DownloadToString(url, text)) << c.path;
        EXPECT_EQ(text, "") << c.path;
        // The %b value is appended only in the size cases, after the address, as another
        // bar-separated argument.
        EXPECT_EQ(downloader_.LastErrorText, c.reason + "|" + url + c.value) << c.path;
    }
    // The redirect loop was cut after the limit.
    downloader_.MaxBytes = 1024;
    std::string hits;
    ASSERT_TRUE(downloader_.DownloadToString(server.At("http://", "/loops"), hits));
    // /loops answers with the number of requests it has seen. The expected count is MaxRedirects +
    // 1: the first request plus each redirect that was followed.
    EXPECT_EQ(hits, std::to_string(downloader_.MaxRedirects + 1) + "\r\n");
}

// The size bound holds to the byte, whether the server announces the length or not: a body
// of exactly the bound arrives whole, one byte more is refused and nothing of it is kept.
TEST_F(Downloader, TheSizeBoundHoldsToTheByte) {
    LoopbackServer server;
    downloader_.MaxBytes = 10'000;
    const struct {
        const char* path;
        std::int64_t size;
    } cases[] = {
        {"/huge", 10'000},
        {"/huge", 10'001},  // with a length
        {"/chunked", 10'000},
        {"/chunked", 10'001},  // without one
    };
    for (const auto& c : cases) {
        const std::string url =
            server.At("http://", c.path + std::string("?")) + std::to_string(c.size);
        SCOPED_TRACE(url);
        std::string expected;
        // This is the server's byte pattern, repeating every 65536 bytes: for k = 300 it gives 49,
        // and for k = 65536 it starts again at 0.
        for (std::int64_t k = 0; k < c.size; ++k) expected += static_cast<char>(k % 65536 % 251);
        TMemoryStream body;
        // The stream starts with "alt". A download that fits replaces it completely, and one that
        // is too large leaves the stream empty.
        body.WriteAll("alt", 3);
        const bool fits = c.size <= downloader_.MaxBytes;
        EXPECT_EQ(downloader_.DownloadToStream(url, body), fits);
        if (fits) {
            EXPECT_EQ(std::string(body.View()), expected);
            EXPECT_EQ(downloader_.LastErrorText, "");
        } else {
            EXPECT_EQ(body.Size(), 0);
            EXPECT_EQ(downloader_.LastErrorText,
                      "Die Antwort von %a ist größer als erwartet (mehr als %b).|" + url +
                          "|10.000 Byte");
        }
        const std::string dir = root_.At("ziel");
        fs::create_directories(dir);
        // DownloadToFile follows the same bound. A body that is too large leaves neither the
        // target nor any other file in the folder.
        EXPECT_EQ(downloader_.DownloadToFile(url, dir + "/datei"), fits);
        EXPECT_EQ(test::ReadFile(dir + "/datei"), fits ? expected : "");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
                  fits ? 1 : 0);
        // The folder is removed after each case, so the file count starts from zero in the next
        // case.
        fs::remove_all(dir);
    }
}

TEST_F(Downloader, TheCallerAndTheWaitWindowCanCancel) {
    LoopbackServer server;
    int asked = 0;
    // The callback returns true from its fourth call on, so the silent server is abandoned after
    // three checks.
    downloader_.Cancelled = [&asked] { return ++asked > 3; };
    std::string text;
    EXPECT_FALSE(downloader_.DownloadToString(server.At("http://", "/silent"), text));
    EXPECT_EQ(downloader_.LastErrorText, "Der Download wurde abgebrochen.");

    // The wait window's cancel button, pressed while the server trickles.
    downloader_.Cancelled = nullptr;
    downloader_.ShowWaitWindow = true;
    int messages = 0;
    // The hook runs at each processing of window messages; the fifth one presses the wait window's
    // Cancel. The previous hook is put back afterwards.
    auto previous = SetProcessMessagesHook([&messages] {
        if (++messages == 5) WaitWindow().Cancel();
    });
    EXPECT_FALSE(downloader_.DownloadToString(server.At("http://", "/trickle"), text));
    SetProcessMessagesHook(previous);
    EXPECT_EQ(downloader_.LastErrorText, "Der Download wurde abgebrochen.");
    EXPECT_NE(Log().find("wartenform.start:Download http://"), std::string::npos);
    EXPECT_NE(Log().find("Cancelbutton:1"), std::string::npos);
    EXPECT_NE(Log().find("wartenform.Cancelbutton"), std::string::npos);
}

// A file goes to disk as it arrives: the peak memory of a 40 MB download stays small.
TEST_F(Downloader, FilesAreWrittenAsTheyArrive) {
    LoopbackServer server;
    const std::string target = root_.At("gross");
    constexpr std::int64_t kSize = 40'000'000;
    downloader_.MaxBytes = 64'000'000;
    downloader_.Verbose = false;
    // This reads the kB value of a /proc/self/status line with the given prefix (stol skips the
    // leading blanks) and gives 0 if there is no such line.
    auto statusKb = [](const std::string& key) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
        return 0L;
    };
    // The peak counts from here.
    std::ofstream("/proc/self/clear_refs") << "5";
    // The "5" written to clear_refs resets the VmHWM peak to the current resident size, so the
    // peak below counts only this download.
    const long before = statusKb("VmRSS:");
    ASSERT_TRUE(
        downloader_.DownloadToFile(server.At("http://", "/huge?" + std::to_string(kSize)), target));
    const long peak = statusKb("VmHWM:");
    std::printf("download of %lld bytes to a file: peak resident %ld kB, %ld kB above the start\n",
                static_cast<long long>(kSize), peak, peak - before);
    EXPECT_EQ(fs::file_size(target), static_cast<std::uintmax_t>(kSize));
    // The peak may rise by less than 16 MiB (16 * 1024 kB) for a 40 MB file, so the body is not
    // held in memory.
    EXPECT_LT(peak - before, 16 * 1024);
}

TEST_F(Downloader, FilesAppearOnlyWhole) {
    LoopbackServer server;
    const std::string dir = root_.At("ziel");
    fs::create_directories(dir);
    const std::string target = dir + "/vnc-setup";
    ASSERT_TRUE(downloader_.DownloadToFile(server.At("http://", "/big"), target));
    EXPECT_EQ(fs::file_size(target), 100000u);
    // A downloaded file gets read and write permission for its owner only.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    test::WriteFile(target, "alt");
    // A failed download, whether from an empty body or a refused connection, leaves the earlier
    // content of the target in place.
    EXPECT_FALSE(downloader_.DownloadToFile(server.At("http://", "/empty"), target));
    const RefusingPort refusing;
    EXPECT_FALSE(downloader_.DownloadToFile(refusing.Url("http://"), target));
    EXPECT_EQ(test::ReadFile(target), "alt");
    EXPECT_FALSE(downloader_.DownloadToFile(refusing.Url("http://"), dir + "/neu"));
    // The refused download to a new name creates nothing, and no temporary file stays behind: the
    // folder still holds only the first file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Downloader, WindowMessagesRunWhileTheServerIsSilent) {
    LoopbackServer server;
    int calls = 0;
    auto previous = SetProcessMessagesHook([&calls] { ++calls; });
    // With Verbose off no status is reported, so each counted call comes from the waiting inside
    // the transfer.
    downloader_.Verbose = false;  // no status reports: only the transfer's own waits remain
    std::string text;
    EXPECT_TRUE(downloader_.DownloadToString(server.At("http://", "/slow"), text));
    EXPECT_EQ(text, "spät\r\n");
    EXPECT_GE(calls, 3);
    SetProcessMessagesHook(previous);
    EXPECT_EQ(Log().find("DownloadURL"), std::string::npos);  // not verbose: nothing logged
}

TEST_F(Downloader, ThePlainPathShowsItselfInTheWaitWindow) {
    LoopbackServer server;
    downloader_.ShowWaitWindow = true;
    std::vector<std::string> seen;
    // The handler records the wait window's message at the time it is called, or "-" if no window
    // runs.
    downloader_.OnStatus = [&seen](TDownloader&, const std::string&) {
        seen.push_back(WaitWindow().Running() ? WaitWindow().Message() : "-");
    };
    std::string text;
    const std::string url = server.At("http://", "/zielip");
    ASSERT_TRUE(downloader_.DownloadToString(url, text));
    // Each status reaches the running window after the handler has seen it.
    ASSERT_EQ(seen.size(), 3u);
    // Each handler sees the message from before its own status: first the window's start text,
    // then the request, then the received bytes. After the download the window has stopped and
    // shows the final status.
    EXPECT_EQ(seen[0], "Download " + url);
    EXPECT_EQ(seen[1], "Anfrage:" + url);
    EXPECT_EQ(seen[2], "Empfangen:17 Byte");
    EXPECT_FALSE(WaitWindow().Running());
    EXPECT_EQ(WaitWindow().Message(), "beendet17 Byte");
}

// Line feeds, carriage returns and CRLF all become CRLF, and empty lines are kept. A last line
// without a break gets one, the text stops at the first NUL, and an empty body gives an empty
// text.
TEST(BodyAsLines, EndsEveryLineWithCrLfAndStopsAtZero) {
    const struct {
        std::string body;
        const char* text;
    } cases[] = {
        {"zielip=wexa.example\n", "zielip=wexa.example\r\n"},
        {"a\r\nb\rc\nd", "a\r\nb\r\nc\r\nd\r\n"},
        {"a\n\nb", "a\r\n\r\nb\r\n"},
        {std::string("vor\0nach\n", 9), "vor\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BodyAsLines(c.body), c.text) << c.body;
}

}  // namespace
}  // namespace tavo
