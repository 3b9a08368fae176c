#pragma once

namespace tavo::test {

// The machine registry's keys of an installation, as the tests look them up.
inline constexpr char kProductKey[] =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tavo";
inline constexpr char kServerKey[] =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MySQL5";
inline constexpr char kServiceKey[] = "\\SYSTEM\\CurrentControlSet\\Services\\MySQL5";

}  // namespace tavo::test
