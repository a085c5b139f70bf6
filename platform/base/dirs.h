#pragma once
// Where the suite keeps its files. Environment variables override each
// folder so that tests run in a temporary folder and never touch the user's.
//   program directory  ZEV_PROGRAM_DIR, else the folder of the executable
//   Windows directory  ZEV_WINDOWS_DIR, else $XDG_CONFIG_HOME/zev (~/.config/zev)
//   registry file      ZEV_REGISTRY_FILE, else <Windows directory>/registry.ini
//   runtime folder     ZEV_RUNTIME_DIR, else $XDG_RUNTIME_DIR/zev, else
//                      sharedRuntimeBase(): named file mappings and the
//                      window presence lists (platform/win32/filemap.h)
//   user's data        ZEV_DATA_DIR, else $XDG_DATA_HOME/zev, else
//                      ~/.local/share/zev: the security cache, the demo
//                      database, the embedded portfolio database
#include <string>

namespace platform::dirs {

std::string programDirectory();
std::string executablePath();
std::string windowsDirectory();
std::string registryFile();
std::string userDataDirectory();

// The runtime folder without a runtime directory of the session:
// /dev/shm/zev-<uid> where /dev/shm is a shared folder in memory, else
// /tmp/zev-<uid>. Its files live only as long as their processes, and a
// replace on a disk file system makes the disk write it out at once.
std::string sharedRuntimeBase();

// Creates a folder and its parents; true when it exists afterwards.
bool makeDirectories(const std::string& nativePath);

}  // namespace platform::dirs
