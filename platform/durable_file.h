#pragma once

#include <string>

namespace tavo::platform {

// A file is on the disk once its data and the folder entry that names it are: after a power
// cut, a file that was only renamed into place may be gone or empty. These flush what the
// setup wrote before an uninstall entry or the registry claims it.

// Flushes one file's data (opened without following a link); false when it cannot.
bool SyncFile(const std::string& path);

// Flushes a folder's entries: the files made, renamed or removed in it.
bool SyncFolder(const std::string& folder);

// Both: the file, then the folder that holds it.
bool SyncFileAndFolder(const std::string& path);

// Flushes the whole file system that holds path (or its nearest existing folder): after a
// removal's many deletions, before the entry that names them goes.
bool SyncFileSystemOf(const std::string& path);

// Has the system begin writing an open file's data each time another stretch of this many
// bytes has been written, without waiting: a large file then has little left to write when
// it is synced.
class WritebackPacer {
  public:
    static constexpr long long kStretch = 8LL << 20;
    void Wrote(int fd, long long bytes);

  private:
    long long pending_ = 0;
};

}  // namespace tavo::platform
