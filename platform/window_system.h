#pragma once

namespace tavo::platform {

// Whether the window system that Qt will pick can be reached. Qt ends the process with an
// abort when it cannot connect to its display; asked first, a program can say why in German
// and end in order. For X11 (Qt's choice unless QT_QPA_PLATFORM or a Wayland session says
// otherwise) a connection to $DISPLAY is tried through the system's libxcb, the library Qt
// itself would use. True whenever another platform is in charge or nothing can be probed.
bool WindowSystemReachable();

}  // namespace tavo::platform
