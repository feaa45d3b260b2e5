// Shared by the tests of the recent-input lists, the sound player and the
// profiler: a fresh device root with its program folder, and file helpers.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/port/fwFile.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"

namespace misctest {

// Gives a test its own empty directory under the system's temporary folder, named from the process
// id and a counter, and makes it the device root so that the program folder maps inside it. The
// root is set before the path is mapped, because the folder is built from that result. The
// destructor resets the root first and then deletes the tree. The file helpers work in binary, so
// CR LF bytes are compared unchanged.
class ProgramFolder {
 public:
  ProgramFolder() {
    root_ = std::filesystem::temp_directory_path() /
            ("corvane-misc-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    Corvane_SetDeviceRoot(root_.c_str());
    std::string folder;
    Corvane_MapDevicePath(fw_GetProgramFolder(), folder);
    folder_ = folder;
    std::filesystem::create_directories(folder_);
  }
  ~ProgramFolder() {
    Corvane_SetDeviceRoot(nullptr);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path File(const std::string& name) const { return folder_ / name; }
  const std::filesystem::path& Root() const { return root_; }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path folder_;
  static inline int counter_ = 0;
};

// A file that cannot be opened reads as an empty string, the same as a file without bytes.
inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace misctest
