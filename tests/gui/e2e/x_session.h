#pragma once

// A test's own X display: Xvfb started on a free display number, screenshots taken from its
// root window, and mouse clicks sent through the XTEST extension, so the built setup can be
// walked like a user would. libX11 and libXtst are loaded at run time.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>

#include "tests/support/child_process.h"
#include "tests/support/xvfb.h"

// After Qt: Xlib's macros (None, Bool, Status) would spoil Qt's headers.
#include <X11/Xlib.h>

namespace tavo::test {

class XSession {
  public:
    // With authFile the display lets in only clients with its cookie (XAUTHORITY).
    explicit XSession(const char* screen = "800x600x24", const std::string& authFile = {}) {
        name_ = StartXvfb(screen, xvfb_, authFile);
        if (name_.empty()) return;
        if (!Bind()) return;
        // A window that goes while it is looked at is an error of that request, not a
        // reason for Xlib to end the test.
        setErrorHandler_([](Display*, XErrorEvent*) { return 0; });
        display_ = openDisplay_(name_.c_str());
    }
    ~XSession() {
        if (display_) closeDisplay_(display_);
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            WaitForExit(xvfb_, std::chrono::seconds(10));
        }
        if (xtst_) ::dlclose(xtst_);
        if (x11_) ::dlclose(x11_);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Ready() const { return display_ != nullptr; }
    const std::string& Name() const { return name_; }

    // The shown top-level window of that size, if there is one; any shown one with width 0.
    std::optional<QRect> WindowOfSize(int width, int height) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!queryTree_(display_, defaultRoot_(display_), &rootReturn, &parent, &children, &count))
            return std::nullopt;
        std::optional<QRect> found;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a{};
            if (getAttributes_(display_, children[i], &a) && a.map_state == IsViewable &&
                ((a.width == width && a.height == height) || width == 0))
                found = QRect(a.x, a.y, a.width, a.height);
        }
        if (children) free_(children);
        return found;
    }

    // The places of the shown top-level windows (a window manager's frames among them).
    std::vector<QRect> ShownWindows() {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::vector<QRect> shown;
        if (!queryTree_(display_, defaultRoot_(display_), &rootReturn, &parent, &children, &count))
            return shown;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (getAttributes_(display_, children[i], &a) && a.map_state == IsViewable)
                shown.emplace_back(a.x, a.y, a.width, a.height);
        }
        if (children) free_(children);
        return shown;
    }

    QImage Grab(const QRect& area) {
        XImage* image = getImage_(display_, defaultRoot_(display_), area.x(), area.y(),
                                  area.width(), area.height(), AllPlanes, ZPixmap);
        if (!image) return {};
        QImage copy = QImage(reinterpret_cast<const uchar*>(image->data), image->width,
                             image->height, image->bytes_per_line, QImage::Format_RGB32)
                          .copy();
        image->f.destroy_image(image);
        return copy;
    }

    void Click(int x, int y) {
        fakeMotion_(display_, -1, x, y, 0);
        fakeButton_(display_, 1, True, 0);
        fakeButton_(display_, 1, False, 0);
        sync_(display_, False);
    }

    // A key pressed and let go, by its keysym name ("Return", "Escape", "Tab"), with a held
    // Shift as "shift+Tab": it goes to the window that has the keyboard, as a typed key does.
    void Key(const std::string& name) {
        const bool shift = name.rfind("shift+", 0) == 0;
        const unsigned shiftCode = keysymToKeycode_(display_, stringToKeysym_("Shift_L"));
        const std::string key = shift ? name.substr(6) : name;
        const unsigned code = keysymToKeycode_(display_, stringToKeysym_(key.c_str()));
        if (shift) fakeKey_(display_, shiftCode, True, 0);
        fakeKey_(display_, code, True, 0);
        fakeKey_(display_, code, False, 0);
        if (shift) fakeKey_(display_, shiftCode, False, 0);
        sync_(display_, False);
    }
    // The pointer to a place, where it leaves no window the keyboard by chance.
    void MovePointer(int x, int y) {
        fakeMotion_(display_, -1, x, y, 0);
        sync_(display_, False);
    }

  private:
    template <typename F>
    bool Load(void* library, const char* name, F& function) {
        function = reinterpret_cast<F>(::dlsym(library, name));
        return function != nullptr;
    }
    bool Bind() {
        x11_ = ::dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = ::dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_) return false;
        return Load(x11_, "XOpenDisplay", openDisplay_) &&
               Load(x11_, "XCloseDisplay", closeDisplay_) &&
               Load(x11_, "XDefaultRootWindow", defaultRoot_) &&
               Load(x11_, "XQueryTree", queryTree_) &&
               Load(x11_, "XGetWindowAttributes", getAttributes_) &&
               Load(x11_, "XGetImage", getImage_) && Load(x11_, "XFree", free_) &&
               Load(x11_, "XSync", sync_) && Load(x11_, "XSetErrorHandler", setErrorHandler_) &&
               Load(x11_, "XStringToKeysym", stringToKeysym_) &&
               Load(x11_, "XKeysymToKeycode", keysymToKeycode_) &&
               Load(xtst_, "XTestFakeKeyEvent", fakeKey_) &&
               Load(xtst_, "XTestFakeMotionEvent", fakeMotion_) &&
               Load(xtst_, "XTestFakeButtonEvent", fakeButton_);
    }

    pid_t xvfb_ = -1;
    std::string name_;
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    Display* display_ = nullptr;
    Display* (*openDisplay_)(const char*) = nullptr;
    int (*closeDisplay_)(Display*) = nullptr;
    Window (*defaultRoot_)(Display*) = nullptr;
    Status (*queryTree_)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
    Status (*getAttributes_)(Display*, Window, XWindowAttributes*) = nullptr;
    XImage* (*getImage_)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long,
                         int) = nullptr;
    int (*free_)(void*) = nullptr;
    int (*sync_)(Display*, Bool) = nullptr;
    XErrorHandler (*setErrorHandler_)(XErrorHandler) = nullptr;
    int (*fakeMotion_)(Display*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton_)(Display*, unsigned, Bool, unsigned long) = nullptr;
    KeySym (*stringToKeysym_)(const char*) = nullptr;
    KeyCode (*keysymToKeycode_)(Display*, KeySym) = nullptr;
    int (*fakeKey_)(Display*, unsigned, Bool, unsigned long) = nullptr;
};

}  // namespace tavo::test
