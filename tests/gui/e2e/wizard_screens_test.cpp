// The built setup on a virtual display under a private root, walked page by page with mouse
// clicks; every page reached is kept as a picture in the build folder for a look.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "tests/gui/e2e/x_session.h"
#include "tests/support/child_process.h"
#include "tests/support/log_files.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Places in the window, as the wizard's form lays it out.
constexpr QPoint kWeiter(462, 422);
constexpr QPoint kAbbruch(552, 422);
constexpr QPoint kAcceptLicence(120, 371);
constexpr QPoint kFernwartung(192, 422);

// openbox on the test's display while it lives, when one is asked for.
class WindowManager {
  public:
    WindowManager(const test::XSession& x, bool wanted) {
        if (!wanted) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("DISPLAY", x.Name().c_str(), 1);
            ::execlp("openbox", "openbox", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(1s);
        running_ = test::WaitForExit(pid_, 0ms) < 0;
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (test::WaitForExit(pid_, 5s) < 0) {
            ::kill(pid_, SIGKILL);
            test::WaitForExit(pid_, 5s);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Ready() const { return pid_ < 0 || running_; }

  private:
    pid_t pid_ = -1;
    bool running_ = false;
};

class WizardScreens : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = root_.At("opt/setup/");
        fs::create_directories(folder_);
        fs::create_directories(root_.At("tmp"));
        program_ = folder_ + "tavosetup";
        fs::copy_file(TAVOSETUP_BINARY, program_);
        test::WriteFile(root_.At("answers"), "0\n");  // "J" to the close question
    }
    void TearDown() override {
        if (setup_ > 0 && test::WaitForExit(setup_, 0ms) < 0) {
            ::kill(setup_, SIGKILL);
            test::WaitForExit(setup_, 5s);
        }
    }

    void StartSetup(const std::string& display, const char* scale = nullptr) {
        setup_ = ::fork();
        if (setup_ == 0) {
            ::setenv("DISPLAY", display.c_str(), 1);
            if (scale) ::setenv("QT_SCALE_FACTOR", scale, 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::setenv("TAVO_ANSWERS", root_.At("answers").c_str(), 1);
            ::execl(program_.c_str(), program_.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    // Waits until the log shows the page, then until the window's picture has settled.
    QImage Page(test::XSession& x, const QRect& window, const std::string& page) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (test::LogOf(folder_).find("ActivePage: " + page) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        EXPECT_NE(test::LogOf(folder_).find("ActivePage: " + page), std::string::npos) << page;
        QImage shot = x.Grab(window);
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(150ms);
            QImage again = x.Grab(window);
            if (again == shot) break;
            shot = again;
        }
        shot.save(QString::fromStdString("setup_" + page + ".png"));
        return shot;
    }

    void RemoveLogs() {
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().extension() == ".log") fs::remove(entry.path());
    }
    bool LogShows(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (test::LogOf(folder_).find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return test::LogOf(folder_).find(text) != std::string::npos;
    }

    // The main window, once it is shown.
    std::optional<QRect> MainWindow(test::XSession& x) {
        std::optional<QRect> window;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!(window = x.WindowOfSize(600, 460)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        return window;
    }
    // Opens the remote-support window with the "Fernwartung" button; its place on screen.
    std::optional<QRect> SupportWindow(test::XSession& x, const QRect& main) {
        Page(x, main, "sheetWillkommen");
        x.Click(main.x() + kFernwartung.x(), main.y() + kFernwartung.y());
        std::optional<QRect> window;
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!(window = x.WindowOfSize(727, 420)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        return window;
    }

    test::TempRoot root_;
    std::string folder_;
    std::string program_;
    pid_t setup_ = -1;
};

TEST_F(WizardScreens, ThePagesUpToTheDatabasePageCanBeReachedAndShown) {
    test::XSession x;
    ASSERT_TRUE(x.Ready()) << "no virtual display (Xvfb, libX11, libXtst)";
    StartSetup(x.Name());

    std::optional<QRect> window;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(window = x.WindowOfSize(600, 460)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(window) << test::LogOf(folder_);
    const auto click = [&](QPoint at) { x.Click(window->x() + at.x(), window->y() + at.y()); };

    std::vector<QImage> shots{Page(x, *window, "sheetWillkommen")};
    click(kWeiter);
    shots.push_back(Page(x, *window, "sheetLizenz"));
    click(kWeiter);  // declined: Weiter stays disabled
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(test::LogOf(folder_).find("ActivePage: sheetMySQL"), std::string::npos);
    click(kAcceptLicence);
    std::this_thread::sleep_for(300ms);
    click(kWeiter);
    shots.push_back(Page(x, *window, "sheetMySQL"));
    click(kWeiter);  // no administrator password yet: the page keeps the user
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(test::LogOf(folder_).find("ActivePage: sheetLizenzSQL"), std::string::npos);
    for (size_t i = 1; i < shots.size(); ++i) EXPECT_NE(shots[i], shots[i - 1]) << i;

    click(kAbbruch);  // the close question, answered "J" from the answer file
    EXPECT_EQ(test::WaitForExit(setup_, 20s), 0);
    const std::string log = test::LogOf(folder_);
    EXPECT_NE(log.find("wirklich abbrechen"), std::string::npos) << log;
    EXPECT_NE(log.find("Programm beenden: Ja"), std::string::npos) << log;
}

// By keyboard alone, the pointer far from the window: the wizard has the keyboard from the
// start, Return is Weiter, Escape is Abbruch with its question. Without a window manager and
// with a simple one.
TEST_F(WizardScreens, TheKeyboardAloneWithAndWithoutAWindowManager) {
    for (const bool windowManager : {false, true}) {
        test::XSession x;
        ASSERT_TRUE(x.Ready()) << "no virtual display (Xvfb, libX11, libXtst)";
        const WindowManager openbox(x, windowManager);
        ASSERT_TRUE(openbox.Ready()) << "openbox did not start";
        RemoveLogs();
        x.MovePointer(0, 0);
        StartSetup(x.Name());
        ASSERT_TRUE(LogShows("ActivePage: sheetWillkommen")) << test::LogOf(folder_);
        std::this_thread::sleep_for(1s);  // shown and given the keyboard
        x.Key("Return");
        EXPECT_TRUE(LogShows("ActivePage: sheetLizenz")) << windowManager;
        x.Key("Escape");  // the close question, answered "J" from the answer file
        EXPECT_EQ(test::WaitForExit(setup_, 20s), 0) << windowManager;
        setup_ = -1;
        const std::string log = test::LogOf(folder_);
        EXPECT_NE(log.find("wirklich abbrechen"), std::string::npos) << log;
        EXPECT_NE(log.find("Programm beenden: Ja"), std::string::npos) << log;
    }
}

// The support window opened and closed by keyboard alone hands the keyboard back: the next keys
// go on in the wizard. Without a window manager and with a simple one.
TEST_F(WizardScreens, TheSupportWindowHandsTheKeyboardBack) {
    for (const bool windowManager : {false, true}) {
        test::XSession x;
        ASSERT_TRUE(x.Ready()) << "no virtual display (Xvfb, libX11, libXtst)";
        const WindowManager openbox(x, windowManager);
        ASSERT_TRUE(openbox.Ready()) << "openbox did not start";
        RemoveLogs();
        x.MovePointer(0, 0);
        StartSetup(x.Name());
        ASSERT_TRUE(LogShows("ActivePage: sheetWillkommen")) << test::LogOf(folder_);
        std::this_thread::sleep_for(1s);  // shown and given the keyboard
        const size_t before = x.ShownWindows().size();
        x.Key("shift+Tab");  // from Weiter past the disabled Zurück to Fernwartung
        x.Key("space");
        auto deadline = std::chrono::steady_clock::now() + 15s;
        while (x.ShownWindows().size() <= before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        ASSERT_GT(x.ShownWindows().size(), before) << "the support window did not open";
        std::this_thread::sleep_for(1s);  // given the keyboard
        x.Key("shift+Tab");               // from the access code back round to "beenden"
        x.Key("Return");
        deadline = std::chrono::steady_clock::now() + 15s;
        while (x.ShownWindows().size() > before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        EXPECT_EQ(x.ShownWindows().size(), before) << "the support window did not close";
        std::this_thread::sleep_for(500ms);
        x.Key("Tab");  // from Fernwartung past the disabled Zurück to Weiter
        x.Key("Return");
        EXPECT_TRUE(LogShows("ActivePage: sheetLizenz"))
            << "no key reached the wizard; window manager: " << windowManager;
        ::kill(setup_, SIGTERM);
        EXPECT_EQ(test::WaitForExit(setup_, 20s), 0) << windowManager;
        setup_ = -1;
    }
}

// "Teil 2" hands the keyboard over: the product's configuration starts while the wizard has
// the keyboard, the setup ends, and the first key reaches the product's window, the pointer
// far from it. Without a window manager and with a simple one.
TEST_F(WizardScreens, TheProductStartedByTeil2TakesTheKeyboard) {
    for (const bool windowManager : {false, true}) {
        test::XSession x;
        ASSERT_TRUE(x.Ready()) << "no virtual display (Xvfb, libX11, libXtst)";
        const WindowManager openbox(x, windowManager);
        ASSERT_TRUE(openbox.Ready()) << "openbox did not start";
        RemoveLogs();
        x.MovePointer(0, 0);
        StartSetup(x.Name());
        ASSERT_TRUE(LogShows("ActivePage: sheetWillkommen")) << test::LogOf(folder_);
        std::this_thread::sleep_for(1s);  // shown and given the keyboard

        // The product as "Teil 2" starts it, on the wizard's display.
        const size_t before = x.ShownWindows().size();
        const pid_t product = ::fork();
        if (product == 0) {
            ::setenv("DISPLAY", x.Name().c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::execl(TAVO_PRODUCT_BINARY, TAVO_PRODUCT_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (x.ShownWindows().size() <= before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        ASSERT_GT(x.ShownWindows().size(), before) << "the product's window did not show";
        std::this_thread::sleep_for(500ms);  // drawn and given the keyboard
        ::kill(setup_, SIGTERM);             // the setup ends after the start, as "Teil 2" ends it
        EXPECT_EQ(test::WaitForExit(setup_, 20s), 0) << windowManager;
        setup_ = -1;

        x.Key("space");  // presses the product's focused "Schließen"
        const int code = test::WaitForExit(product, 10s);
        EXPECT_EQ(code, 0) << "no key reached the product's window; window manager: "
                           << windowManager;
        if (code < 0) {
            ::kill(product, SIGKILL);
            test::WaitForExit(product, 5s);
        }
    }
}

// Scaled by half again on a small screen, the main and the support window stay whole on it, to
// the last device pixel (reached by keyboard: the pointer gives no window the keyboard here).
TEST_F(WizardScreens, TheWindowsStayOnASmallScaledScreen) {
    test::XSession x("1024x600x24");
    ASSERT_TRUE(x.Ready()) << "no virtual display (Xvfb, libX11, libXtst)";
    x.MovePointer(0, 0);
    StartSetup(x.Name(), "1.5");
    ASSERT_TRUE(LogShows("ActivePage: sheetWillkommen")) << test::LogOf(folder_);
    std::this_thread::sleep_for(1s);  // shown and given the keyboard
    x.Key("shift+Tab");               // from Weiter past the disabled Zurück to Fernwartung
    x.Key("space");
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (x.ShownWindows().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(500ms);  // placed
    const std::vector<QRect> windows = x.ShownWindows();
    ASSERT_EQ(windows.size(), 2u) << "the support window did not open";
    const QRect screen(0, 0, 1024, 600);
    for (const QRect& window : windows)
        EXPECT_TRUE(screen.contains(window))
            << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
    x.Grab(screen).save("setup_scaled_1024x600.png");
}

// The setup ends in order with the remote-support window open: on a termination request and
// on the user's own cancel alike, every window goes and the log is closed.
TEST_F(WizardScreens, TheSetupEndsWithTheSupportWindowOpen) {
    for (const bool bySignal : {true, false}) {
        test::XSession x;
        ASSERT_TRUE(x.Ready()) << "no virtual display (Xvfb, libX11, libXtst)";
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().extension() == ".log") fs::remove(entry.path());
        StartSetup(x.Name());
        const std::optional<QRect> main = MainWindow(x);
        ASSERT_TRUE(main) << test::LogOf(folder_);
        const std::optional<QRect> support = SupportWindow(x, *main);
        ASSERT_TRUE(support) << test::LogOf(folder_);
        std::this_thread::sleep_for(500ms);  // drawn
        x.Grab(*support).save("setup_fernwartung.png");
        if (bySignal) {
            ::kill(setup_, SIGTERM);
        } else {
            // The support window covers the main one, and no window manager raises it on a
            // click: a second start brings it to the front, as it does for a user.
            const pid_t second = test::StartProgram(program_);
            EXPECT_EQ(test::WaitForExit(second, 20s), 0);
            std::this_thread::sleep_for(500ms);
            // Abbruch, answered "J" (the answer file stands for the question's window).
            x.Click(main->x() + kAbbruch.x(), main->y() + kAbbruch.y());
        }
        // Well within the bound, the process ends of itself (a generous bound: a loaded
        // machine is slow).
        const int code = test::WaitForExit(setup_, 10s);
        EXPECT_EQ(code, 0) << (bySignal ? "SIGTERM" : "Abbruch");
        if (code < 0) {
            ::kill(setup_, SIGKILL);
            test::WaitForExit(setup_, 5s);
        }
        setup_ = -1;
        const std::string log = test::LogOf(folder_);
        EXPECT_NE(log.find("Programmende: "), std::string::npos) << log;
        EXPECT_NE(log.find("Programm beenden: Ja"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace tavo
