// The whole installation by keyboard alone: every key goes to the control that has the focus
// (or to the question window that is open), as a user without a mouse types it. Against the
// fixture's database server as the existing server, with a setup file carrying the built
// product, under a private root.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "db/client_library.h"
#include "foundation/app_info.h"
#include "foundation/process_messages.h"
#include "gui/app/mainform.h"
#include "gui/ui/dir_dialog.h"
#include "gui/ui/message_dlg.h"
#include "gui/wizard/frame_inst.h"
#include "payload/payload_frames.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/status_line.h"
#include "tests/support/db_server.h"
#include "tests/support/program_setup_file.h"
#include "tests/support/setup_state_fixture.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The control that gets a typed key: the focus of the open question window, else of the
// main window.
QWidget* Focused(QWidget& main) {
    QWidget* modal = QApplication::activeModalWidget();
    return (modal ? modal : &main)->focusWidget();
}

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
    // A button's letter presses it and lets it go a moment later, as its click.
    if (modifiers & Qt::AltModifier) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 250) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// A question or notice that opens while no answer is prepared fails the test and is closed,
// so the walk reports it and goes on instead of waiting for a key nobody types.
class UnansweredWindows : public QObject {
  public:
    static inline int prepared = 0;  // answers waiting for their window

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Show || !object->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(object);
        if (!window->isWindow() || prepared > 0) return false;
        if (!window->isModal() && !window->testAttribute(Qt::WA_ShowModal)) return false;
        std::string text;
        for (const QLabel* label : window->findChildren<QLabel*>())
            text += " " + label->text().toStdString();
        ADD_FAILURE() << "unanswered window \"" << window->windowTitle().toStdString()
                      << "\":" << text;
        QPointer<QWidget> open = window;
        QTimer::singleShot(0, [open] {
            if (open) open->close();
        });
        return false;
    }
};

class KeyboardWalk : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        test::UseSetupIdentity();
        Separators = CapturedSeparators{",", ".", "."};
        test::UseSetupStateOfThisBuild();
        server_ = test::FixtureDbServer();
        ASSERT_TRUE(server_) << "runs with the db fixture";
        AppInfo.ProgramFilesDir = root_.At("opt/");
        AppInfo.TempDir = root_.At("tmp/");
        AppInfo.PersonalDir = root_.At("home/Dokumente/");
        AppInfo.LogDir = root_.At("log/");
        AppInfo.MakerWebAddress = "www.zelvo.de";
        AppInfo.LogToFile = true;
        AppInfo.LogFilePath = root_.At("log/tavosetup_lauf.log");
        for (const char* folder : {"tmp", "log", "home/Dokumente", "opt/Anders"})
            fs::create_directories(root_.At(folder));
        fs::permissions(root_.At("tmp"), fs::perms::owner_all, fs::perm_options::replace);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ASSERT_FALSE(test::MakeProgramSetupFile(root_.At("media")).empty());
        // Questions show as the program shows them, and are answered by keys.
        InstallQtPromptHandler();
        UnansweredWindows::prepared = 0;
        QApplication::instance()->installEventFilter(&unanswered_);
        oldHook_ = SetProcessMessagesHook([] { QApplication::processEvents(); });
        form_ = std::make_unique<TMainform>();
        form_->FormCreate();
        form_->show();
        for (int i = 0; i < 10 && !form_->FrameInst(); ++i) QApplication::processEvents();
        ASSERT_NE(form_->FrameInst(), nullptr);
        frame_ = form_->FrameInst();
        frame_->SetDiskFree([](const std::string&) { return std::int64_t{10'000'000'000}; });
        form_->activateWindow();
        QApplication::setActiveWindow(form_.get());
        QApplication::processEvents();
    }
    void TearDown() override {
        QApplication::instance()->removeEventFilter(&unanswered_);
        form_.reset();
        FreeDirDialog();
        SetProcessMessagesHook(oldHook_);
        SetPayloadSourceFile("");
        UnloadClientLibrary();
        Separators = CapturedSeparators{};
        Terminating = false;
    }

    const FrameInstComponents& C() const { return frame_->Components(); }
    std::string Page() const { return frame_->ActivePage()->objectName().toStdString(); }
    QWidget* Focus() const { return Focused(*form_); }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        // A closed question hands the activation back to the main window, as a window manager
        // does; the offscreen platform leaves none active.
        if (!QApplication::activeModalWidget() && QApplication::activeWindow() != form_.get())
            QApplication::setActiveWindow(form_.get());
        QWidget* target = Focus();
        ASSERT_NE(target, nullptr) << "no control has the keyboard focus";
        SendKey(target, key, modifiers, text);
    }
    void Type(const std::string& text) {
        for (const char c : text) {
            const QString typed(QChar::fromLatin1(c));
            Key(typed.toUpper().at(0).unicode(), Qt::NoModifier, typed);
        }
    }
    // Tab until the control has the focus, as a user does; at most one round of the page.
    void TabTo(const QWidget* control) {
        std::string path;
        for (int i = 0; i < 40 && Focus() != control; ++i) {
            Key(Qt::Key_Tab);
            path += " " + (Focus() ? Focus()->objectName().toStdString() : "-");
        }
        ASSERT_EQ(Focus(), control)
            << "Tab never reached " << control->objectName().toStdString() << ":" << path;
    }
    // The keys typed into the question window (or chooser) that the next action opens.
    // A window the keys leave open is closed, so a failing test cannot hang in its loop.
    static void WhenAsked(std::function<void(QWidget& window)> keys) {
        ++UnansweredWindows::prepared;
        QTimer::singleShot(0, [keys] {
            --UnansweredWindows::prepared;
            QPointer<QWidget> window = QApplication::activeModalWidget();
            if (!window) {
                ADD_FAILURE() << "no question window is open";
                return;
            }
            keys(*window);
            if (window && window->isVisible() && window == QApplication::activeModalWidget()) {
                ADD_FAILURE() << "the keys left " << window->objectName().toStdString() << " open";
                window->close();
            }
        });
    }
    static void KeyIn(QWidget& window, int key, const QString& text = {}) {
        QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
        SendKey(target, key, Qt::NoModifier, text);
    }
    static void TabIn(QWidget& window, const char* name) {
        for (int i = 0; i < 20 && window.focusWidget() &&
                        window.focusWidget()->objectName() != QLatin1String(name);
             ++i)
            KeyIn(window, Qt::Key_Tab);
        ASSERT_NE(window.focusWidget(), nullptr);
        ASSERT_EQ(window.focusWidget()->objectName().toStdString(), name);
    }
    // The focus lies on the page shown or on its button bar.
    void ExpectFocusOnPage() const {
        QWidget* focus = Focus();
        ASSERT_NE(focus, nullptr) << Page() << " has no focus";
        EXPECT_TRUE(frame_->ActivePage()->isAncestorOf(focus) ||
                    C().panelbuttons->isAncestorOf(focus))
            << Page() << ": " << focus->objectName().toStdString();
    }

    test::TempRoot root_;
    UnansweredWindows unanswered_;
    std::optional<test::DbServerInfo> server_;
    std::function<void()> oldHook_;
    std::unique_ptr<TMainform> form_;
    TFrame_Inst* frame_ = nullptr;  // owned by the form
};

TEST_F(KeyboardWalk, FromTheWelcomePageToTeil2WithoutAMouse) {
    // The welcome page: Weiter has the focus and its letter.
    ASSERT_EQ(Page(), "sheetWillkommen");
    EXPECT_EQ(Focus(), C().weiterbtn);
    EXPECT_EQ(C().weiterbtn->text().toStdString(), "&Weiter");
    Key(Qt::Key_Return);

    // The licence: the choice has the focus; the arrow key accepts, Return goes on.
    ASSERT_EQ(Page(), "sheetLizenz");
    ExpectFocusOnPage();
    EXPECT_FALSE(C().weiterbtn->isEnabled());
    Key(Qt::Key_Down);
    Key(Qt::Key_Space);
    EXPECT_EQ(C().Lizenzbox->ItemIndex(), 1);
    ASSERT_TRUE(C().weiterbtn->isEnabled());
    // Return in the licence text itself does not go on.
    ASSERT_NO_FATAL_FAILURE(TabTo(C().memoLizenz));
    Key(Qt::Key_Return);
    EXPECT_EQ(Page(), "sheetLizenz");
    ASSERT_NO_FATAL_FAILURE(TabTo(C().Lizenzbox->Item(1)));
    Key(Qt::Key_W, Qt::AltModifier, "w");

    // The database page: the password has the focus; Alt with a letter of no button types
    // nothing into it.
    ASSERT_EQ(Page(), "sheetMySQL");
    EXPECT_EQ(Focus(), C().passwort);
    Key(Qt::Key_Q, Qt::AltModifier, "q");
    EXPECT_EQ(C().passwort->Text(), "");
    Type("ab");
    EXPECT_EQ(C().passwort->Text(), "ab");
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    // The server folder's "..." button is on the way.
    ASSERT_NO_FATAL_FAILURE(TabTo(C().pfadsql->Button()));
    // The existing server: the box asks its advice, answered by keys ("Ok").
    ASSERT_NO_FATAL_FAILURE(TabTo(C().dbinstalliertChk));
    WhenAsked([](QWidget& question) {
        EXPECT_EQ(question.windowTitle().toStdString(), "Bestätigen");
        TabIn(question, "Button1");
        KeyIn(question, Qt::Key_Space);
    });
    Key(Qt::Key_Space);
    ASSERT_TRUE(C().dbinstalliertChk->isChecked());
    ASSERT_NO_FATAL_FAILURE(TabTo(C().Servertxt));
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(server_->host);
    ASSERT_NO_FATAL_FAILURE(TabTo(C().porttxt));
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(std::to_string(server_->port));
    // The user field offers the product's account, which a PC uses on a server this setup
    // installed; the fixture's server knows root.
    ASSERT_NO_FATAL_FAILURE(TabTo(C().user));
    EXPECT_EQ(C().user->Text(), "tavo");
    Key(Qt::Key_A, Qt::ControlModifier);
    Type("root");
    ASSERT_NO_FATAL_FAILURE(TabTo(C().passwort));  // the fixture's root has no password
    Key(Qt::Key_Return);                           // runs the check
    ASSERT_FALSE(frame_->dbCheckFailed) << StatusLine().text;
    EXPECT_EQ(Focus(), C().passwort) << "the focus comes back after the check";
    ASSERT_TRUE(C().weiterbtn->isEnabled());
    Key(Qt::Key_W, Qt::AltModifier, "w");

    // The software page: another folder through the "..." button and the chooser.
    ASSERT_EQ(Page(), "sheetSoftware");
    ExpectFocusOnPage();
    ASSERT_NO_FATAL_FAILURE(TabTo(C().pfadProgramm->Button()));
    WhenAsked([](QWidget& chooser) {
        KeyIn(chooser, Qt::Key_A, "A");  // finds "Anders"
        KeyIn(chooser, Qt::Key_Return);  // opens it
        TabIn(chooser, "Okbutton");
        // The suggestion to add the product's folder follows: "Ja, bitte".
        WhenAsked([](QWidget& question) { KeyIn(question, Qt::Key_Space); });
        KeyIn(chooser, Qt::Key_Space);
    });
    Key(Qt::Key_Space);
    EXPECT_EQ(C().pfadProgramm->Text(), root_.At("opt/Anders/Tavo/"));
    EXPECT_EQ(C().weiterbtn->text().toStdString(), "&Setup");
    Key(Qt::Key_S, Qt::AltModifier, "s");

    // The run, and "Teil 2" with the focus.
    ASSERT_EQ(Page(), "sheetInstall");
    const std::string program = root_.At("opt/Anders/Tavo/") + ProductProgramName();
    ASSERT_TRUE(fs::is_regular_file(program));
    EXPECT_EQ(C().weiterbtn->text().toStdString(), "&Teil 2");
    EXPECT_EQ(Focus(), C().weiterbtn);
    // The installed program is replaced by one that writes down how it was started.
    const std::string started = root_.At("teil2");
    fs::remove(program);
    test::WriteFile(program, "#!/bin/sh\necho \"$@\" > '" + started + "'\n");
    ::chmod(program.c_str(), 0755);
    Key(Qt::Key_Return);
    EXPECT_TRUE(Terminating);
    for (int i = 0; i < 300 && !fs::exists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::ReadFile(started), "/setup\n");
}

}  // namespace
}  // namespace tavo
