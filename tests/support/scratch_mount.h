#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace tavo::test {

// A file system mounted over a folder for one test (tests run as root), unmounted when it
// goes: a small tmpfs to fill, or an ext4 image on a loop device whose file can be copied as
// the disk would be after a power cut.
class ScratchMount {
  public:
    ScratchMount() = default;
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    ~ScratchMount() { Unmount(); }

    bool MountTmpfs(const std::string& at, const std::string& size) {
        if (::mount("tavo-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    ("size=" + size + ",mode=0755").c_str()) != 0)
            return false;
        at_ = at;
        return true;
    }

    // The image is made when it does not exist yet. commit=600: only what the setup flushes
    // itself reaches the image before the journal's own commit, as after a cut.
    bool MountImage(const std::string& image, const std::string& at, const std::string& size) {
        if (::access(image.c_str(), F_OK) != 0 &&
            !Shell("truncate -s " + size + " '" + image + "' && mkfs.ext4 -q -F '" + image + "'"))
            return false;
        if (!Shell("mount -o loop,commit=600 '" + image + "' '" + at + "'")) return false;
        at_ = at;
        return true;
    }

    bool Remount(bool readOnly) const {
        return ::mount(nullptr, at_.c_str(), nullptr,
                       MS_REMOUNT | (readOnly ? MS_RDONLY : 0) | MS_NOSUID | MS_NODEV,
                       nullptr) == 0 ||
               Shell(std::string("mount -o remount,") + (readOnly ? "ro" : "rw") + " '" + at_ +
                     "'");
    }

    // Lazily: a process of the setup that still holds a file there does not keep it.
    void Unmount() {
        if (at_.empty()) return;
        ::umount2(at_.c_str(), MNT_DETACH);
        at_.clear();
    }

    static bool Shell(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

  private:
    std::string at_;
};

// Fills the file system that holds folder until it takes no further byte; the filler's path.
inline std::string FillUp(const std::string& folder) {
    const std::string filler = folder + "/.filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    const std::vector<char> block(1 << 16, 'x');
    for (size_t size = block.size(); size > 0;) {
        if (::write(fd, block.data(), size) < 0) {
            if (errno != ENOSPC) break;
            size /= 2;
        }
    }
    ::close(fd);
    return filler;
}

}  // namespace tavo::test
