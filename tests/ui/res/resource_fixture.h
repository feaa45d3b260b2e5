// The resource tests' fixture: a started engine (the network tests' one)
// whose active event manager holds the control text table, image files made
// by ImageMagick in a scratch folder, and small image packs made from them
// by the pack tool and placed in the program folder of the device root.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/port/fwFile.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/net/engine.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiResourceManager.h"

namespace restest {

inline const std::string kPython = "/usr/bin/python3";
inline const std::string kConvert = "/usr/bin/convert";
inline const std::string kIdentify = "/usr/bin/identify";
inline std::string Tool() { return std::string(CORVANE_SOURCE_DIR "/tools/imgpack/imgpack.py"); }

// Runs a shell command; its standard output, and its exit status in *status.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The host path of a path as the library hands it to the file service (a
// relative path lies in the program folder).
inline std::string HostPath(const char* libraryPath) {
  char16_t device[260];
  fw_MapPath(device, libraryPath);
  std::string host;
  if (!Corvane_MapDevicePath(device, host)) return std::string();
  return host;
}

// Puts the tree's UI image pack where the resource manager reads it
// (res/imgresfile.irp in the program folder). False when it could not.
inline bool PlaceTreeImagePack() {
  const std::string host = HostPath("res/imgresfile.irp");
  if (host.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR "/ui/res/imgresfile.irp"), host,
                             std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

// An image pack of the test's own in the program folder: ids 1, 2, ...
// are the files in order; tables of UI_IMAGE_TABLE_WORDS words.
struct TestPack {
  std::string path;  // as the library opens it
  std::vector<int32_t> offsets;
  std::vector<int32_t> sizes;
  uiImagePack Pack() const { return uiImagePack{path.c_str(), offsets.data(), sizes.data()}; }
};

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<engine::Engine>();
    ASSERT_TRUE(engine_->started());
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-res-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    scratch_ = buf.data();
  }
  void TearDown() override {
    uiDeferredRelease::Drain();
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(scratch_, ec);
  }

  // An image file made by ImageMagick in the scratch folder: `args` are the
  // options before the output name (which may carry a format prefix such
  // as "PNG32:").
  std::string Make(const std::string& name, const std::string& args, const std::string& prefix = "") {
    const std::string path = scratch_ + "/" + name;
    int status = 0;
    Shell(kConvert + " " + args + " " + Quote(prefix + path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << name;
    return path;
  }

  // {width, height} as ImageMagick's identify reads the file.
  static fwSize Identify(const std::string& path) {
    std::string out = Shell(kIdentify + " -format '%w %h' " + Quote(path) + " 2>/dev/null");
    fwSize s;
    if (std::sscanf(out.c_str(), "%d %d", &s.width, &s.height) != 2) return fwSize{-1, -1};
    return s;
  }

  // Packs the files with the pack tool into res/<name> of the program
  // folder.
  TestPack MakePack(const std::string& name, const std::vector<std::string>& files) {
    TestPack pack;
    pack.path = "res/" + name;
    const std::string host = HostPath(pack.path.c_str());
    EXPECT_FALSE(host.empty());
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    const std::string table = scratch_ + "/" + name + ".table";
    std::string command = kPython + " " + Quote(Tool()) + " files " + Quote(host) + " " + Quote(table);
    for (const std::string& f : files) command += " " + Quote(f);
    int status = 0;
    Shell(command + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    std::ifstream in(table);
    int32_t o, s;
    while (in >> o >> s) {
      pack.offsets.push_back(o);
      pack.sizes.push_back(s);
    }
    EXPECT_EQ(pack.offsets.size(), size_t(UI_IMAGE_TABLE_WORDS));
    pack.offsets.resize(UI_IMAGE_TABLE_WORDS);
    pack.sizes.resize(UI_IMAGE_TABLE_WORDS);
    return pack;
  }

  std::unique_ptr<engine::Engine> engine_;
  std::string scratch_;
};

}  // namespace restest
