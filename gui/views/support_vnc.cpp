#include "gui/views/support_vnc.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/app_info.h"
#include "foundation/dates.h"
#include "foundation/dialogs.h"
#include "foundation/file_ops.h"
#include "foundation/log.h"
#include "foundation/shell_start.h"
#include "foundation/translate.h"
#include "foundation/wait.h"
#include "gui/ui/accessibility.h"
#include "gui/ui/text_scale.h"
#include "gui/ui/ui_style.h"
#include "services/downloader.h"
#include "services/maker_endpoints.h"
#include "services/remote_support.h"

namespace tavo {
namespace {

constexpr int kReconnectInterval = 1001;
constexpr int kReconnectAfter = 599;
constexpr char kWrongDownload[] =
    "Die geladene Datei ist nicht die Installation des Herstellers und wird nicht gestartet. "
    "Bitte erneut probieren.";
constexpr char kErrorScriptName[] = "x11vnc-connect.sh";

QPointer<TFrame_Support_VNC>& Instance() {
    static QPointer<TFrame_Support_VNC> window;
    return window;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The installer is started only when it is the one whose digest the setup carries.
bool VerifiedInstaller(const std::string& file) {
    return InstallerDigestCarried(file) && ::chmod(file.c_str(), 0700) == 0;
}

}  // namespace

TFrame_Support_VNC::TFrame_Support_VNC()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
    setObjectName("Frame_Support_VNC");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Fernwartung");
    // The main window alone decides when the setup ends; this one closes with it.
    setAttribute(Qt::WA_QuitOnClose, false);
    InstallAccessibility();
    c_ = BuildSupportVncForm(this);
    FitToText();
    timerReconnect_.setInterval(kReconnectInterval);
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] { close(); });
    QObject::connect(&timerReconnect_, &QTimer::timeout, this, [this] { TimerReconnectTimer(); });
    QObject::connect(c_.connectbtn, &QPushButton::clicked, this, [this] { connectbtnClick(); });
    QObject::connect(c_.autorepeatchk, &QCheckBox::clicked, this, [this] { autorepeatchkClick(); });
    QObject::connect(c_.stopbtn, &QPushButton::clicked, this, [this] { stopbtnClick(); });
    QObject::connect(c_.uninstallbtn, &QPushButton::clicked, this, [this] { uninstallbtnClick(); });
    QObject::connect(c_.wwwbtn, &QPushButton::clicked, this, [this] { wwwbtnClick(); });
    QObject::connect(c_.exitbtn, &QPushButton::clicked, this, [this] { exitbtnClick(); });
}

// Larger text grows the window with it; on a screen too small for it the window keeps inside
// the available area and its content scrolls.
void TFrame_Support_VNC::FitToText() {
    const double scale = TextScale(*this);
    ScaleFixedLayout(*this, scale);
    const QSize wanted = Scaled(QSize(kSupportVncWidth, kSupportVncHeight), scale);
    if (FitToScreen(*this, wanted) == wanted) {
        setFixedSize(wanted);
        return;
    }
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    auto* body = new QWidget;  // owned by the scroll area
    body->setObjectName("SupportBody");
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const bool hidden =
            child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
        child->setParent(body);
        child->setVisible(!hidden);
    }
    body->setMinimumSize(wanted);
    auto* scroll = new QScrollArea(this);  // owned by the window
    scroll->setObjectName("SupportScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    QObject::connect(qApp, &QApplication::focusChanged, scroll,
                     [scroll, body](QWidget*, QWidget* now) {
                         if (now && body->isAncestorOf(now)) scroll->ensureWidgetVisible(now);
                     });
    auto* layout = new QVBoxLayout(this);  // owned by the window
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    setFixedSize(FitToScreen(*this, wanted + QSize(bar, bar)));
}

TFrame_Support_VNC::~TFrame_Support_VNC() {
    pending_->closed = true;
}

void TFrame_Support_VNC::keyPressEvent(QKeyEvent* event) {
    // A window, not a dialog: Return would do nothing on its buttons.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (enter && button && button->isEnabled()) {
        event->accept();
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFrame_Support_VNC::closeEvent(QCloseEvent* event) {
    EndEverything();
    QWidget::closeEvent(event);
}

void TFrame_Support_VNC::EndEverything() {
    pending_->closed = true;
    StopReconnecting();
    // Without a taskbar icon this window is the session's only sign: it ends with it. A
    // connect still running is stopped once it returns (connectbtnClick).
    if (std::exchange(sessionStarted_, false) && !connecting_ && !VNCExePath.empty())
        StarteDateiExeCode(VNCExePath, VncStopParameters());
}

void TFrame_Support_VNC::StopReconnecting() {
    timerReconnect_.stop();
    counter_ = 0;
    c_.autorepeatchk->setChecked(false);
    c_.LabelTimer->clear();
}

bool TFrame_Support_VNC::ConnectWanted() const {
    return !pending_->closed && !pending_->connectAborted && !Terminating;
}

void TFrame_Support_VNC::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFrame_Support_VNC::FormShow() {
    ApplyUiStyleToOpenForms();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = UsableArea(*screen);
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        // The title bar never above the screen's top edge, the frame never left of its side.
        move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
    }
    setWindowTitle(QString::fromStdString(AppInfo.MakerName + " - Fernwartung"));
    c_.LabelTimer->clear();
    VNCExePath.clear();
    VNCExeName = kVncExeName;
    LastAccessCode = -1;
    c_.zugangstxt->clear();
    FindVNC(false);
}

bool TFrame_Support_VNC::FindVNC(bool offerDownload) {
    VNCExePath.clear();
    VNCUninstallerPath.clear();
    c_.Labelort->setText("unbekannt");
    found_ = false;
    for (const std::string& folder : VncCandidateFolders()) {
        if (found_) break;
        CheckVNCDir(folder);
    }
    c_.uninstallbtn->setVisible(!VNCUninstallerPath.empty());
    if (!found_ && offerDownload) OfferDownload();
    return found_;
}

void TFrame_Support_VNC::CheckVNCDir(const std::string& dir) {
    const VncLocation location = tavo::CheckVNCDir(dir);
    if (!location.found) return;
    VNCUninstallerPath = location.uninstallerPath;
    found_ = true;
    VNCExePath = location.exePath;
    c_.Labelort->setText(QString::fromStdString(location.folder));
}

void TFrame_Support_VNC::OfferDownload() {
    if (AskUserTitled("Download",
                      "Die benötigte Software wurde noch nicht instaliert. Aus dem Internet holen?",
                      3, "j|a", bi_www) != 0)
        return;
    const std::string address = MakerUrl(kVncInstallerRequest);
    const std::string file = AppInfo.TempDir + kVncInstallerFileName;
    const std::shared_ptr<Pending> pending = pending_;
    TDownloader downloader;
    PrepareMakerDownload(downloader);
    downloader.ShowWaitWindow = true;
    downloader.MaxBytes = kVncInstallerMaxBytes;
    downloader.Cancelled = [pending] { return pending->closed || Terminating; };
    const bool loaded = downloader.DownloadToFile(address, file);
    if (pending->closed || Terminating) {  // the window has gone meanwhile: nothing more
        if (loaded) myDeleteFileW(file);
        return;
    }
    if (!loaded) {
        if (AskUser("Die Datei konnte nicht geladen werden. Bitte prüfen Sie, ob eine "
                    "Internetverbindung besteht. Oder laden Sie die Software VNC von unserer "
                    "Homepage.\r\n\r\n" +
                        TranslateText(downloader.LastErrorText),
                    3, "a|download") == 1)
            StarteHTML(address);
        return;
    }
    if (!VerifiedInstaller(file)) {
        WriteLog("Fernwartung: Installationsdatei mit unbekannter Prüfsumme " + FileSha256(file) +
                 " gelöscht");
        myDeleteFileW(file);
        ShowNotice(kWrongDownload);
        return;
    }
    ShowNotice(
        "Die Installation wird nun gestartet. Hinweis: Drücken Sie immer \"Next\" und verändern "
        "die Vorgaben nicht.");
    StarteDateiP(file, "", true);
}

void TFrame_Support_VNC::connectbtnClick() {
    if (connecting_) return;  // the one running connect is enough
    if (!FindVNC(true)) return;
    const std::string typed = c_.zugangstxt->Text();
    const long long code = typed.empty() ? 0 : c_.zugangstxt->val();
    if (!AccessCodeAccepted(static_cast<int>(std::min<long long>(code, 1 << 30)))) {
        ShowNotice("Bitte gültige Zugangskennzahl eintragen.");
        return;
    }
    LastAccessCode = static_cast<std::int32_t>(code);
    // The connect lets window messages run: the window may close meanwhile and be gone.
    const QPointer<TFrame_Support_VNC> self(this);
    const std::shared_ptr<Pending> pending = pending_;
    const std::string exe = VNCExePath;
    pending->connectAborted = false;
    connecting_ = true;
    ConnectServer();
    if (pending->closed) {
        // Closed during the connect: the session it began ends with the window.
        StarteDateiExeCode(exe, VncStopParameters());
        return;
    }
    if (!self) return;
    connecting_ = false;
    if (std::exchange(stopWhenConnected_, false)) stopbtnClick();
}

void TFrame_Support_VNC::ConnectServer() {
    const QPointer<TFrame_Support_VNC> self(this);
    const std::shared_ptr<Pending> pending = pending_;
    // The server goes to the background once it watches the screen, so waiting for the
    // start makes sure it is there to take the connect request.
    sessionStarted_ = true;
    if (!VncServerRunsHere(VNCExeName)) StarteDateiP(VNCExePath, VncStartParameters(), false);
    if (!self || !ConnectWanted()) return;
    TDownloader page;
    PrepareMakerDownload(page);
    page.MaxBytes = kSupportPageMaxBytes;
    // One short line: a page that takes longer is not coming.
    page.ConnectTimeoutMs = 10000;
    page.StallTimeoutMs = 15000;
    page.TotalTimeoutMs = 30000;
    page.Cancelled = [pending] {
        return pending->closed || pending->connectAborted || Terminating;
    };
    std::string reply;
    const bool answered = page.DownloadToString(MakerUrl(kSupportPageRequest), reply);
    if (!self || !ConnectWanted()) return;
    const std::string host = answered ? RelayHostFromReply(reply, kVncBuiltInRelayHost)
                                      : std::string(kVncBuiltInRelayHost);
    const std::string parameters = VncConnectParameters(host, LastAccessCode);
    if (!c_.slowchk->isChecked()) {
        StarteDateiP(VNCExePath, parameters, false);
        return;
    }
    ConnectShowingErrors(parameters);
}

void TFrame_Support_VNC::ConnectShowingErrors(const std::string& parameters) {
    const std::string script = AppInfo.TempDir + kErrorScriptName;
    if (!WritePrivateScript(script, ErrorScriptText(VNCExePath, parameters))) {
        ShowNotice("Fehler können nicht angezeigt werden.\r\n(Keine Schreibrechte auf: " +
                   AppInfo.TempDir + ")");
        return;
    }
    const std::string terminal = TerminalProgram();
    // The script removes itself once its shell has read it; one that never ran goes here.
    if (terminal.empty() || !StarteDateiP(terminal, "-e sh " + Quoted(script), true)) {
        if (terminal.empty()) ShowNotice("Fehler können nicht angezeigt werden.");
        myDeleteFileW(script);
        return;
    }
    WaitMs(1000);
}

void TFrame_Support_VNC::autorepeatchkClick() {
    if (c_.autorepeatchk->isChecked())
        timerReconnect_.start();
    else
        timerReconnect_.stop();
    counter_ = 0;
    TimerReconnectTimer();
}

void TFrame_Support_VNC::TimerReconnectTimer() {
    counter_ += kReconnectInterval / 1000;
    c_.LabelTimer->setText(QString::fromStdString(ElapsedText(counter_)));
    if (counter_ > kReconnectAfter) {
        counter_ = 0;
        connectbtnClick();
    }
}

void TFrame_Support_VNC::stopbtnClick() {
    // Nothing connects again until the user asks: no reconnect, no pending connect.
    StopReconnecting();
    // The server answers the connect in the place the stop travels in: sent before that
    // answer, the stop would be overwritten and lost.
    if (connecting_) {
        pending_->connectAborted = true;
        stopWhenConnected_ = true;
        return;
    }
    sessionStarted_ = false;
    if (FindVNC(true)) StarteDateiExeCode(VNCExePath, VncStopParameters());
}

void TFrame_Support_VNC::uninstallbtnClick() {
    StarteDateiP(VNCUninstallerPath, "", true);
}

void TFrame_Support_VNC::wwwbtnClick() {
    StarteHTML(c_.wwwbtn->text().toStdString());
}

void TFrame_Support_VNC::exitbtnClick() {
    close();
}

void ShowRemoteSupport() {
    QPointer<TFrame_Support_VNC>& window = Instance();
    if (!window) {
        window = new TFrame_Support_VNC;  // deletes itself when closed
        // Without a window manager nobody hands the keyboard back: the opener takes it.
        const QPointer<QWidget> opener = QApplication::activeWindow();
        QObject::connect(window, &QObject::destroyed, [opener] {
            if (opener && opener->isVisible()) opener->activateWindow();
        });
    }
    window->show();
    window->raise();
    window->activateWindow();
}

TFrame_Support_VNC* RemoteSupportWindow() {
    return Instance().data();
}

}  // namespace tavo
