#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QTimer>
#include <QWidget>

#include "gui/forms/support_vnc_form.h"

namespace tavo {

// The remote-support window: finds the VNC server (or offers its installer), asks the
// support page for the relay host and lets the server connect out to it on the port the
// technician gives by telephone. Not modal; at most one exists.
class TFrame_Support_VNC : public QWidget {
  public:
    TFrame_Support_VNC();
    ~TFrame_Support_VNC() override;

    const SupportVncComponents& Components() const { return c_; }
    QTimer& TimerReconnect() { return timerReconnect_; }

    std::string VNCExePath;
    std::string VNCExeName;
    std::string VNCUninstallerPath;
    std::int32_t LastAccessCode = -1;

    void FormShow();
    bool FindVNC(bool offerDownload);
    void CheckVNCDir(const std::string& dir);
    void connectbtnClick();
    void autorepeatchkClick();
    void TimerReconnectTimer();
    void stopbtnClick();
    void uninstallbtnClick();
    void wwwbtnClick();
    void exitbtnClick();
    int ReconnectCounter() const { return counter_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FitToText();
    // What a running fetch asks whether to go on; it outlives the window, so a fetch that
    // returns after the window has gone still reads it safely.
    struct Pending {
        bool closed = false;          // the window closes or the setup ends
        bool connectAborted = false;  // "trennen && beenden" during the connect
    };

    void OfferDownload();
    void ConnectServer();
    void ConnectShowingErrors(const std::string& parameters);
    bool ConnectWanted() const;
    void StopReconnecting();
    // The window closes: nothing pending goes on, and a session this window began ends.
    void EndEverything();

    SupportVncComponents c_;
    QTimer timerReconnect_;
    int counter_ = 0;
    bool found_ = false;
    // While the server is started and asked to connect, window messages run; a stop asked
    // for meanwhile waits until the server has taken the connect.
    bool connecting_ = false;
    bool stopWhenConnected_ = false;
    bool sessionStarted_ = false;
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

// Creates the window when there is none, shows it and brings it to the front.
void ShowRemoteSupport();
// The open window, nullptr when none.
TFrame_Support_VNC* RemoteSupportWindow();

}  // namespace tavo
