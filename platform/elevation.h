#pragma once

#include <string>
#include <vector>

namespace tavo::platform {

// An ordinary user's start on the real system asks for root first, the way the desktop asks:
// the program starts itself again through pkexec, whose polkit agent shows the password
// dialog, and waits for that run. pkexec hands its program a cleared environment (no
// DISPLAY, no XAUTHORITY, no TAVO_ROOT); of the user's environment only the display comes
// along, as two switches on the command line. Root's run honours them only when pkexec
// started it for a user the session confirms (InvokingUser), takes nothing else from the
// user, and reads the user's X authority file as that user, into a copy of its own.

// The switches that carry the display: "/display:" + DISPLAY, "/xauthority:" + the file.
inline constexpr char kDisplaySwitch[] = "display";
inline constexpr char kXauthoritySwitch[] = "xauthority";

// Whether this run has to ask for root before it does anything: not root, on the real system
// (a private root prefix is the user's own to install into).
bool NeedsRoot();

// What came of the start through pkexec.
struct RootRun {
    bool ran = false;  // root's run took place; status is its exit status
    int status = 0;
    std::string reason;  // when not: why, for the log (German)
};

// Starts the program again through pkexec with args and the user's display as switches, and
// waits for its end. Not run when there is no X display to hand over (root's run could show
// no window), when pkexec is missing, and when the password dialog was cancelled or root
// was refused (pkexec's own status 126 or 127, which this program never ends with).
RootRun RunThroughPkexec(const std::vector<std::string>& args);

// The display handed to root's run, taken into DISPLAY and XAUTHORITY. Owns the private copy
// of the user's X authority file and removes it at the end.
class HandedDisplay {
  public:
    HandedDisplay() = default;
    ~HandedDisplay();
    HandedDisplay(HandedDisplay&& other) noexcept;
    HandedDisplay& operator=(HandedDisplay&&) = delete;
    HandedDisplay(const HandedDisplay&) = delete;
    HandedDisplay& operator=(const HandedDisplay&) = delete;

    bool taken() const { return !display.empty(); }

    std::string display;  // the DISPLAY now set
    std::string user;     // the account that handed it over
    std::string refusal;  // switches present but not honoured: why (German, for the log)
    std::string copy;     // the private copy XAUTHORITY names, empty without one
};

// In root's run started through pkexec: sets DISPLAY (a local X display only) and XAUTHORITY
// from the switches of args. Nothing taken without the switches or outside such a run.
HandedDisplay TakeHandedDisplay(const std::vector<std::string>& args);

}  // namespace tavo::platform
