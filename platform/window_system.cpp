/*
 * Decides before Qt starts whether its display can be reached. Another platform named in
 * QT_QPA_PLATFORM, or a Wayland session with that variable unset, counts as reachable. Otherwise
 * DISPLAY must be set, and a connection to it is tried through libxcb, loaded at run time for each
 * probe and closed when the probe ends.
 */
#include "platform/window_system.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string_view>

namespace tavo::platform {
namespace {

// Treats an unset variable and an empty one alike.
std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// The three calls of libxcb a probe needs, without building against it.
struct Xcb {
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);

    void* library = nullptr;
    Connect connect = nullptr;
    HasError hasError = nullptr;
    Disconnect disconnect = nullptr;

    // RTLD_NOW resolves the library at load; a missing symbol leaves its pointer null, and
    // Usable() turns false.
    Xcb() {
        library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        connect = reinterpret_cast<Connect>(::dlsym(library, "xcb_connect"));
        hasError = reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"));
        disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "xcb_disconnect"));
    }
    // Copying is deleted, so the library is closed exactly once.
    ~Xcb() {
        if (library) ::dlclose(library);
    }
    Xcb(const Xcb&) = delete;
    Xcb& operator=(const Xcb&) = delete;

    bool Usable() const { return connect && hasError && disconnect; }
};

bool XDisplayReachable(const char* display) {
    const Xcb xcb;
    if (!xcb.Usable()) return true;  // nothing to probe with: Qt says what it finds
    // The screen number out-parameter is not wanted, so nullptr is passed.
    void* const connection = xcb.connect(display, nullptr);
    // A failed connection is still an object that must be given back.
    const bool reached = connection && xcb.hasError(connection) == 0;
    if (connection) xcb.disconnect(connection);
    return reached;
}

}  // namespace

bool WindowSystemReachable() {
    const std::string_view platform = Environment("QT_QPA_PLATFORM");
    // Example: "wayland" returns true here, while "xcb" goes on to the X probe.
    if (!platform.empty() && !platform.starts_with("xcb")) return true;
    // Only with QT_QPA_PLATFORM unset: set to xcb, X is probed even in a Wayland session.
    if (platform.empty() && !Environment("WAYLAND_DISPLAY").empty()) return true;
    const char* display = std::getenv("DISPLAY");
    // An unset or empty DISPLAY is unreachable without any probe.
    if (!display || !*display) return false;
    return XDisplayReachable(display);
}

}  // namespace tavo::platform
