/*
 * Drives a real install wizard frame, hosted in a plain widget, through the welcome page's checks
 * and the database page, and checks what each input does to the Weiter button, the status line,
 * the check list and the next page. The DatabasePage fixture isolates the process-wide state the
 * frame reads: it resets foundation state, points program and temp folders into a temporary root,
 * stamps the setup with this year and month, picks a free loopback port for the local server, and
 * puts a recording xdg-open first on PATH. Tests call Start() before touching any component, then
 * ToDatabasePage() to arrive as the licence page would. ScriptedPrompts objects declare which
 * dialogs must appear and how each is answered.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "db/client_library.h"
#include "foundation/app_info.h"
#include "foundation/dates.h"
#include "foundation/number_text.h"
#include "foundation/process_messages.h"
#include "foundation/translate.h"
#include "gui/wizard/frame_inst.h"
#include "install/checks/database_page.h"
#include "setup/setup_state.h"
#include "setup/status_line.h"
#include "tests/support/db_server.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/loopback_port.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/setup_state_fixture.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Exact text of the advice dialog that ticking the box by hand must show; the prompt that uses it
// leaves textContains unset, so it must match the whole text.
constexpr const char* kVersionAdvice =
    "Verwenden Sie mindestens MySQL-Version 5.0.x und keine Beta-Versionen.\r\n\r\n"
    "Bei Linux/Unix/MacOS-Servern beachten Sie bitte die besonderen Hinweise vor der "
    "Installation.";

// Tests share globals (AppInfo, SetupState, environment variables), so SetUp and TearDown must
// bracket every test; frame_ stays null until Start() is called.
class DatabasePage : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        // Fixed separators keep formatted numbers the same on every machine, such as the port
        // expected later as "3.306".
        Separators = CapturedSeparators{",", ".", "."};
        // Gives the log an empty buffer, so the startup scan's messages can be searched; later
        // tests dereference it with ->.
        AppInfo.LogBuffer = std::string();
        // Program and temp folders live under the temporary root, so nothing outside it is
        // touched.
        AppInfo.ProgramFilesDir = root_.At("opt/");
        AppInfo.TempDir = root_.At("tmp/");
        // The address the age warning opens; the first test looks for it in what the fake xdg-open
        // recorded.
        AppInfo.MakerWebAddress = "www.zelvo.de";
        fs::create_directories(root_.At("tmp"));
        // A setup of this month, which the age check never holds up.
        test::UseSetupStateOfThisBuild();
        // The version becomes "year.month (Build 1)" from today's date, which the first test
        // contrasts with "3.1 (Build 1)".
        const DateParts now = DecodeCalendar(NowDateTime());
        SetupState.setupVersion =
            std::to_string(now.year) + "." + std::to_string(now.month) + " (Build 1)";
        SetupState.displayName = "Zelvo Verbindomat " + SetupState.setupVersion;
        // The local server's port: one where nothing listens, never 3306.
        if (const char* old = std::getenv("TAVO_SERVER_PORT")) oldPort_ = old;
        ::setenv("TAVO_SERVER_PORT", std::to_string(test::FreeLoopbackPort()).c_str(), 1);
        // An xdg-open that writes down what it was asked to open.
        fs::create_directories(root_.At("bin"));
        // The script appends each argument it gets, one per line, to the "opened" file under the
        // root, which Opened() reads back.
        const std::string opener = root_.At("bin/xdg-open");
        test::WriteFile(opener,
                        "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + root_.At("opened") + "\"\n");
        ::chmod(opener.c_str(), 0755);
        // A missing PATH is saved as empty, so TearDown can always restore a value.
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (root_.At("bin") + ":" + oldPath_).c_str(), 1);
    }
    // The window, and with it the frame, goes first, before the environment and the shared state
    // it was built on are restored.
    void TearDown() override {
        host_.reset();
        ::setenv("PATH", oldPath_.c_str(), 1);
        // An originally unset port variable is removed again instead of being left with the test's
        // value.
        if (oldPort_)
            ::setenv("TAVO_SERVER_PORT", oldPort_->c_str(), 1);
        else
            ::unsetenv("TAVO_SERVER_PORT");
        test::ResetFoundationState();
    }

    // Builds the host window, puts the frame in it and runs the wizard's setup; everything that
    // reads C() or frame_ must come after this call.
    TFrame_Inst& Start() {
        host_ = std::make_unique<QWidget>();
        host_->resize(620, 520);
        auto* layout = new QVBoxLayout(host_.get());  // owned by the host
        layout->setContentsMargins(0, 0, 0, 0);
        frame_ = new TFrame_Inst(host_.get());  // owned by the host
        layout->addWidget(frame_);
        // Folders missing from freeSpace_ report 10'000'000'000 bytes, so space only runs short
        // where a test maps a folder.
        frame_->SetDiskFree([this](const std::string& folder) {
            const auto it = freeSpace_.find(folder);
            return it == freeSpace_.end() ? std::int64_t{10'000'000'000} : it->second;
        });
        host_->show();
        // Runs after show() and after the disk-free hook is set; the tests see the startup scan's
        // effects (checkbox preset, log line) right after this call.
        frame_->SetupInstallWizard();
        // Lets queued layout and paint events run before the test starts clicking.
        QApplication::processEvents();
        return *frame_;
    }
    // As from the licence page, which asks for the server folder's free space.
    void ToDatabasePage() {
        // Set before ShowPage so that UpdatePage measures the server folder, as the licence page
        // would request.
        frame_->measureServerSpace = true;
        frame_->ShowPage(C().sheetMySQL);
        frame_->UpdatePage();
    }
    const FrameInstComponents& C() const { return frame_->Components(); }
    std::string Page() const { return frame_->ActivePage()->objectName().toStdString(); }
    static std::string Status() { return StatusLine().text; }
    bool WeiterEnabled() const { return C().weiterbtn->isEnabled(); }
    // Texts of the check list's top-level items in column 0, in list order.
    std::vector<std::string> CheckLines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < C().viewdb->topLevelItemCount(); ++i)
            lines.push_back(C().viewdb->topLevelItem(i)->text(0).toStdString());
        return lines;
    }
    // sendEvent delivers synchronously, so whatever the key triggers has finished when this
    // returns; only a press is sent, no release.
    void PressKey(QWidget* target, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
    // Polls up to 300 times every 10 ms, about 3 s, because the opener runs as a separate process;
    // returns an empty string if nothing was recorded.
    std::string Opened() const {
        const std::string file = root_.At("opened");
        for (int i = 0; i < 300 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(file) ? test::ReadFile(file) : "";
    }
    // Pending events run first so the saved image shows the latest state; the output directory is
    // joined without a separator and must end with one.
    void Save(const char* name) {
        QApplication::processEvents();
        host_->grab().save(QString(TAVO_TEST_OUTPUT_DIR) + name);
    }

    test::TempRoot root_;
    std::unique_ptr<QWidget> host_;
    TFrame_Inst* frame_ = nullptr;  // owned by the host
    // Keyed by the exact folder string the frame asks for.
    std::map<std::string, std::int64_t> freeSpace_;
    // Empty when the variable was not set before the test.
    std::optional<std::string> oldPort_;
    std::string oldPath_;
};

// Counts the paint events a widget gets while it lives.
class PaintCounter : public QObject {
  public:
    PaintCounter(QWidget* widget, int& paints) : widget_(widget), paints_(paints) {
        widget_->installEventFilter(this);
    }
    // Removes the filter from the widget, so the counter must not outlive the widget it watches.
    ~PaintCounter() override { widget_->removeEventFilter(this); }

  protected:
    // Returns false so every paint still reaches the widget; the counter only watches.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints_;
        return false;
    }

  private:
    QWidget* widget_;
    int& paints_;
};

// Runs its scope with the effective user of nobody when the test runs as root.
class NotAdministrator {
  public:
    // Only a root run switches users; otherwise nothing changes and the destructor does nothing.
    NotAdministrator() : wasRoot_(::geteuid() == 0) {
        if (wasRoot_) {
            // EXPECT rather than ASSERT: a failed switch is reported but the test goes on.
            EXPECT_EQ(::seteuid(65534), 0);
        }
    }
    // Switching back works because the real user id stays root while only the effective one
    // changed.
    ~NotAdministrator() {
        if (wasRoot_) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }
    NotAdministrator(const NotAdministrator&) = delete;
    NotAdministrator& operator=(const NotAdministrator&) = delete;

  private:
    bool wasRoot_;
};

TEST_F(DatabasePage, AnOldSetupWarnsAndOffersTheHomePage) {
    // An old version makes Weiter show the age warning before anything else.
    SetupState.setupVersion = "3.1 (Build 1)";
    test::ScriptedPrompts noQuestion;
    Start();
    // Whether the administrator prompt follows depends on the user running the test.
    const bool root = ::geteuid() == 0;
    {
        test::ScriptedPrompts prompts;
        // Answer 1 looks for a new version: the maker's address is opened and the page stays.
        test::ExpectedPrompt age("Sie verwenden ein altes Installationsprogramm.", 1);
        age.textContains = true;
        prompts.Expect(age);
        C().weiterbtn->click();
        EXPECT_EQ(Page(), "sheetWillkommen");  // looked for a new version, stays
        EXPECT_NE(Opened().find("www.zelvo.de"), std::string::npos);
    }
    {
        // Weiter again asks again; this time the user goes on.
        test::ScriptedPrompts prompts;
        // Answer 0 goes on; a non-root run then also gets the administrator question, answered 0.
        test::ExpectedPrompt age("Sie verwenden ein altes Installationsprogramm.", 0);
        age.textContains = true;
        prompts.Expect(age);
        if (!root) {
            test::ExpectedPrompt admin("nicht als Administrator", 0);
            admin.textContains = true;
            prompts.Expect(admin);
        }
        C().weiterbtn->click();
        EXPECT_EQ(Page(), "sheetLizenz");
    }
}

TEST_F(DatabasePage, ACurrentSetupRunByAnAdministratorGoesStraightOn) {
    // Without root the administrator question would appear, which this test forbids.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for the administrator's side";
    test::ScriptedPrompts prompts;  // no question at all
    Start();
    C().weiterbtn->click();
    EXPECT_EQ(Page(), "sheetLizenz");
}

TEST_F(DatabasePage, AnUnprivilegedRunIsAskedAboutAdministratorRights) {
    test::ScriptedPrompts prompts;
    Start();
    // The first click's prompt is closed and the page stays; the copy with answer 0 lets the
    // second click go on.
    test::ExpectedPrompt closed("Sie sind nicht als Administrator angemeldet.", test::kAnswerClose);
    closed.textContains = true;
    closed.kind = 0;
    prompts.Expect(closed);
    test::ExpectedPrompt goOn = closed;
    goOn.answer = 0;
    prompts.Expect(goOn);
    {
        // Both clicks run under the unprivileged user; the page is read after root is back.
        const NotAdministrator nobody;
        C().weiterbtn->click();
        EXPECT_EQ(Page(), "sheetWillkommen");
        C().weiterbtn->click();
    }
    EXPECT_EQ(Page(), "sheetLizenz");
}

TEST_F(DatabasePage, LocalModeChecksThePasswordRules) {
    test::ScriptedPrompts noQuestion;
    Start();
    ToDatabasePage();
    EXPECT_FALSE(C().dbinstalliertChk->isChecked());
    EXPECT_FALSE(C().dbpruefenBtn->isVisible());
    EXPECT_TRUE(C().porttxt->ReadOnly() && C().Servertxt->ReadOnly() && C().user->ReadOnly());
    // Each row sets one password in turn. For example "abcdefg" has 7 characters, fewer than 8, so
    // Weiter is off, the status carries "Achtung: " and there is no next page; "abcDefgh" passes
    // with a note that is not a warning; "äbcdefgh" has 8 characters but ä counts as a special
    // character.
    const struct {
        const char* password;
        bool weiter;
        std::string status;
        bool warning;
    } cases[] = {
        {"abcdefg", false, "Passwort: Text ist zu kurz (7 sind weniger als 8 Zeichen)", true},
        {"", false, "Passwort: Text ist zu kurz (weniger als 8 Zeichen)", true},
        {"abcdefgh", true, "Ok", false},
        {"abc_1234", true, "Ok", false},
        {"abcDefgh", true, "Im Passwort wird Groß- und Kleinschreibung verwendet", false},
        {"abcdefg!", false, "Sonderzeichen im Passwort sind nicht erlaubt", true},
        {"abc defg", false, "Sonderzeichen im Passwort sind nicht erlaubt", true},
        {"äbcdefgh", false, "Sonderzeichen im Passwort sind nicht erlaubt", true},
    };
    for (const auto& c : cases) {
        C().passwort->SetText(c.password);  // the change refreshes the page
        EXPECT_EQ(WeiterEnabled(), c.weiter) << c.password;
        EXPECT_EQ(Status(), (c.warning ? "Achtung: " : "") + c.status) << c.password;
        EXPECT_EQ(StatusLine().warning, c.warning) << c.password;
        // A valid local password leads on to the server's licence page.
        EXPECT_EQ(frame_->nextPage(), c.weiter ? C().sheetLizenzSQL : nullptr) << c.password;
    }
    // The last password entered is kept in the choices even though the page rejected it.
    EXPECT_EQ(frame_->Choices().login.password, "äbcdefgh");
    EXPECT_TRUE(frame_->Choices().installServer);
}

TEST_F(DatabasePage, LittleSpaceForTheServerIsOnlyAHint) {
    test::ScriptedPrompts noQuestion;
    Start();
    // Mapped after Start(), when the folder field holds its path, and before the page measures it:
    // 150'000'000 bytes against 200 MB needed.
    freeSpace_[C().pfadsql->Text()] = 150'000'000;
    C().passwort->SetText("abcdefgh");
    ToDatabasePage();
    // Too little space is a hint, not a warning: Weiter stays on and the warning flag stays off.
    EXPECT_TRUE(WeiterEnabled());
    EXPECT_EQ(Status(), "Es sollten mindestens 200 MB Speicherplatz frei sein");
    EXPECT_FALSE(StatusLine().warning);
    EXPECT_EQ(C().speicherfreilabel->text().toStdString(), "Freier Speicherplatz: 150 MByte");
    EXPECT_EQ(C().labelbenoetigt->text().toStdString(), "Freier Speicher benötigt: 200 MByte");
}

TEST_F(DatabasePage, AServerFoundAtStartIsPresetWithoutTheAdvice) {
    // Marks a server as found before the wizard starts, which ticks the box without the advice
    // dialog.
    SetupState.serverFound = true;
    test::ScriptedPrompts prompts;  // the preset asks nothing
    Start();
    EXPECT_TRUE(C().dbinstalliertChk->isChecked());
    EXPECT_TRUE(C().viewdb->isEnabled());
    ToDatabasePage();
    // An existing server blocks Weiter until a connection check succeeds; the list holds only the
    // server line.
    EXPECT_FALSE(WeiterEnabled());
    EXPECT_TRUE(C().dbpruefenBtn->isVisible());
    EXPECT_EQ(Status(), "Achtung: Datenbankverbindung erst überprüfen");
    EXPECT_EQ(CheckLines(), std::vector<std::string>{"Server localhost"});
}

TEST_F(DatabasePage, TickingTheBoxByHandShowsTheAdviceAndItsDetails) {
    test::ScriptedPrompts noQuestion;
    Start();
    ToDatabasePage();
    {
        test::ScriptedPrompts prompts;
        // The advice dialog answered 0 ("Hinweis anzeigen") leads to the details dialog, whose
        // answer 0 opens the online documentation.
        test::ExpectedPrompt advice(kVersionAdvice, 0);
        advice.kind = 3;
        advice.buttons = std::vector<std::string>{"Hinweis anzeigen", "Ok"};
        prompts.Expect(advice);
        test::ExpectedPrompt details("lower_case_table_names auf den Wert 1", 0);
        details.textContains = true;
        details.kind = 2;
        details.buttons = std::vector<std::string>{"Informationen im Internet", "Weiter"};
        prompts.Expect(details);
        C().dbinstalliertChk->click();
    }
    EXPECT_NE(Opened().find("/doc/refman/5.1/de/name-case-sensitivity.html"), std::string::npos);
    EXPECT_FALSE(C().porttxt->ReadOnly());
    EXPECT_FALSE(C().pfadsql->isVisible());
    EXPECT_EQ(Status(), "Achtung: Datenbankverbindung erst überprüfen");

    // Back to local mode: no question, the local login again.
    test::ScriptedPrompts none;
    // A different host proves that unticking resets the fields to the local login.
    C().Servertxt->SetText("db.example");
    C().dbinstalliertChk->click();
    EXPECT_EQ(C().Servertxt->Text(), "localhost");
    EXPECT_EQ(C().porttxt->Text(), "3.306");
    EXPECT_EQ(C().user->Text(), "tavo");
    EXPECT_FALSE(C().viewdb->isEnabled());
}

TEST_F(DatabasePage, AnExistingServerNeedsASuccessfulCheck) {
    // Needs the database fixture server and the bundled client library to be ready.
    const auto server = test::FixtureDbServer();
    ASSERT_TRUE(server) << "runs with the db fixture";
    ASSERT_EQ(LoadClientLibrary(CARRIED_CLIENT_LIBRARY), ClientLibraryStateCode::Ready);
    SetupState.serverFound = true;
    test::ScriptedPrompts noQuestion;
    Start();
    SetupState.clientLibraryLoaded = true;
    ToDatabasePage();
    C().Servertxt->SetText(server->host);
    C().porttxt->SetNumber(server->port);
    C().user->SetText("root");
    C().passwort->SetText("");  // the test server's root has no password
    EXPECT_FALSE(WeiterEnabled());
    EXPECT_EQ(Status(), "Achtung: Datenbankverbindung erst überprüfen");

    // Enter in the password field runs the check.
    PressKey(C().passwort, Qt::Key_Return);
    EXPECT_EQ(CheckLines(),
              (std::vector<std::string>{"Server " + server->host, "1. Versuch", "Erfolgreich"}));
    EXPECT_FALSE(frame_->dbCheckFailed);
    EXPECT_TRUE(WeiterEnabled());
    EXPECT_FALSE(C().dbpruefenBtn->isVisible());
    // After a successful check against an existing server the server's licence page is skipped and
    // installServer is false.
    EXPECT_EQ(frame_->nextPage(), C().sheetSoftware);
    EXPECT_TRUE(C().PageControl1->isEnabled() && C().panelbuttons->isEnabled());
    const InstallChoices choices = frame_->Choices();
    EXPECT_FALSE(choices.installServer);
    EXPECT_EQ(choices.login.host, server->host);
    EXPECT_EQ(choices.login.port, server->port);
    EXPECT_EQ(choices.login.user, "root");
    Save("database_page_checked.png");

    // A changed port needs a new check; a failing one counts its attempts.
    const int closedPort = test::FreeLoopbackPort();
    C().porttxt->SetNumber(closedPort);
    EXPECT_FALSE(WeiterEnabled());
    EXPECT_TRUE(C().dbpruefenBtn->isVisible());
    EXPECT_EQ(Status(), "Achtung: Datenbankverbindung erst überprüfen");
    {
        test::ScriptedPrompts prompts;  // the session reports the server's reason
        // An empty text with textContains matches any message, one per failing click.
        test::ExpectedPrompt reason("", 0);
        reason.textContains = true;
        prompts.Expect(reason).Expect(reason);
        C().dbpruefenBtn->click();
        EXPECT_EQ(CheckLines(), (std::vector<std::string>{"Server " + server->host, "1. Versuch",
                                                          "Nicht erfolgreich"}));
        // A second failing click counts up to "2. Versuch".
        C().dbpruefenBtn->click();
        EXPECT_EQ(CheckLines(), (std::vector<std::string>{"Server " + server->host, "2. Versuch",
                                                          "Nicht erfolgreich"}));
    }
    EXPECT_FALSE(WeiterEnabled());
    EXPECT_TRUE(frame_->dbCheckFailed);
    EXPECT_EQ(Status(), "Achtung: Datenbankverbindung erst überprüfen");
    Save("database_page_failed.png");
}

// A server that takes the connection (the kernel completes it) and never answers: the check
// ends within its time-outs with the client's reason, and the window repaints meanwhile.
TEST_F(DatabasePage, ASilentServerEndsTheCheckWithinItsTimeOutWhileTheWindowRepaints) {
    test::LoopbackListener silent;
    ASSERT_GT(silent.port(), 0);
    ASSERT_EQ(LoadClientLibrary(CARRIED_CLIENT_LIBRARY), ClientLibraryStateCode::Ready);
    // The hook pumps Qt events while the check waits, so the timer's updates are painted; the old
    // hook is restored after the click.
    const auto oldHook = SetProcessMessagesHook([] { QApplication::processEvents(); });
    SetupState.serverFound = true;
    test::ScriptedPrompts noQuestion;
    Start();
    SetupState.clientLibraryLoaded = true;
    ToDatabasePage();
    C().Servertxt->SetText("127.0.0.1");
    C().porttxt->SetNumber(silent.port());
    C().passwort->SetText("");

    int paints = 0;
    PaintCounter counter(C().viewdb->viewport(), paints);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [this] { C().viewdb->viewport()->update(); });
    // Asks for a repaint every 50 ms; more than 10 paints means the window kept drawing during the
    // wait.
    repaint.start(50);
    test::ScriptedPrompts prompts;  // the session names the client's reason
    test::ExpectedPrompt reason("Der Datenbankserver wurde nicht gefunden", 0);
    reason.textContains = true;
    prompts.Expect(reason);
    const auto start = std::chrono::steady_clock::now();
    C().dbpruefenBtn->click();
    const auto waited = std::chrono::steady_clock::now() - start;
    repaint.stop();
    SetProcessMessagesHook(oldHook);
    EXPECT_EQ(prompts.Pending(), 0u);
    // The check must give up well within 12 s, although the listener never answers.
    EXPECT_LT(waited, std::chrono::seconds(12));
    EXPECT_EQ(CheckLines(),
              (std::vector<std::string>{"Server 127.0.0.1", "1. Versuch", "Nicht erfolgreich"}));
    EXPECT_TRUE(frame_->dbCheckFailed);
    EXPECT_GT(paints, 10) << "the list was drawn again while the check waited";
    EXPECT_TRUE(C().PageControl1->isEnabled() && C().panelbuttons->isEnabled());
    EXPECT_EQ(Status(), "Achtung: Datenbankverbindung erst überprüfen");
}

TEST_F(DatabasePage, ARunningServerIsPresetAndBlocksLocalMode) {
    test::LoopbackListener running;
    ASSERT_GT(running.port(), 0);
    ::setenv("TAVO_SERVER_PORT", std::to_string(running.port()).c_str(), 1);
    test::ScriptedPrompts prompts;  // neither the preset nor going back to local mode asks
    Start();
    EXPECT_TRUE(C().dbinstalliertChk->isChecked());
    EXPECT_NE(AppInfo.LogBuffer->find("Datenbankserver auf diesem PC gefunden: Port " +
                                      std::to_string(running.port())),
              std::string::npos);
    ToDatabasePage();
    // Unticking by hand while another server holds the local port keeps Weiter off with a warning
    // naming the port.
    C().dbinstalliertChk->click();  // back to local mode by hand
    C().passwort->SetText("abcdefgh");
    EXPECT_FALSE(WeiterEnabled());
    EXPECT_TRUE(StatusLine().warning);
    EXPECT_EQ(Status(), "Achtung: " + TranslateText(LocalPortTakenText(running.port())));
    EXPECT_NE(Status().find("Eine MySQL-Datenbank existiert bereits"), std::string::npos);
    Save("database_page_port_taken.png");

    // Once the other server is gone, local mode goes on.
    running.Close();
    // A different password changes the text and so refreshes the page, which now finds the port
    // free.
    C().passwort->SetText("abcdefgi");
    EXPECT_TRUE(WeiterEnabled());
    EXPECT_EQ(Status(), "Ok");
}

// SetUp's free port has no listener, so the local default stays and nothing is logged as found.
TEST_F(DatabasePage, NothingListeningLeavesTheLocalDefault) {
    test::ScriptedPrompts noQuestion;
    Start();
    EXPECT_FALSE(C().dbinstalliertChk->isChecked());
    EXPECT_EQ(AppInfo.LogBuffer->find("Datenbankserver auf diesem PC gefunden"), std::string::npos);
}

}  // namespace
}  // namespace tavo
