#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

#include "gui/ui/edit2.h"
#include "gui/ui/mybtn.h"

namespace tavo {

// The components of the remote-support window, by their names.
struct SupportVncComponents {
    TEdit2* zugangstxt = nullptr;
    Tmybtn* connectbtn = nullptr;
    QCheckBox* slowchk = nullptr;
    QCheckBox* autorepeatchk = nullptr;
    QLabel* LabelTimer = nullptr;
    Tmybtn* stopbtn = nullptr;
    Tmybtn* uninstallbtn = nullptr;
    QLabel* Labelort = nullptr;
    Tmybtn* wwwbtn = nullptr;
    Tmybtn* exitbtn = nullptr;
};

inline constexpr int kSupportVncWidth = 727;
inline constexpr int kSupportVncHeight = 420;

// Builds the window's content on window (727 x 420 client pixels).
SupportVncComponents BuildSupportVncForm(QWidget* window);

}  // namespace tavo
