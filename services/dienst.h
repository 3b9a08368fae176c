#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/service_manager.h"

namespace tavo {

// Access rights as the callers pass them.
inline constexpr std::uint32_t SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr std::uint32_t SERVICE_ALL_ACCESS = 0xF01FF;

// One service, controlled by name through the platform's service manager. Every call leaves
// the Windows error code and its text in LastErrorCode / LastErrorText and answers false on
// failure; nothing throws. The waits let pending window messages run.
class TDienst {
  public:
    explicit TDienst(std::string name);
    ~TDienst() = default;
    TDienst(const TDienst&) = delete;
    TDienst& operator=(const TDienst&) = delete;

    // machine and database are always none here; only full access is known.
    bool OpenManager(const char* machine = nullptr, const char* database = nullptr,
                     std::uint32_t access = SC_MANAGER_ALL_ACCESS);
    bool Open();
    // The command line is the binary path (quoted when it holds a blank), a blank and the
    // parameters; one that does not fit the 260-character buffer is refused with 87.
    bool Install(const std::string& binaryPath, const std::string& parameters, bool autoStart,
                 bool interactive);
    bool Start();
    bool StartWithArgs(int count, const char* const* args);
    // Returns once the service has stopped, or after its wait hint (at most 20 s).
    bool Stop();
    bool Remove();
    std::uint32_t State();
    bool IsRunning();
    bool IsStopped();
    bool SetDescription(const std::string& text);
    void CaptureError();

    // The table's text for a Windows error code.
    static std::string ErrorText(std::uint32_t code);
    // The same reason in German, for what the setup shows and logs.
    static std::string GermanErrorText(std::uint32_t code);
    std::string GermanLastError() const {
        return GermanErrorText(static_cast<std::uint32_t>(LastErrorCode));
    }
    // The command line Install registers, or empty when it does not fit the buffer.
    static std::string CommandLine(const std::string& binaryPath, const std::string& parameters);

    std::string ServiceName;
    std::string LastErrorText;
    std::int32_t LastErrorCode = 0;

  private:
    bool EnsureManager();
    void SetError(int code);

    std::unique_ptr<platform::ServiceManager> manager_;
    bool serviceOpen_ = false;
    int lastCallError_ = 0;  // what the last platform call answered, read by CaptureError
};

}  // namespace tavo
