// "file://" upload files: the send queue and the session's size query read
// the very file that the file layer opens under the same URL, on the device
// (/NANDFlash/..., /Storage/...), never a file of that name under the
// program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/fwIFile.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwFile.h"
#include "network/http/transport/nwByteQueue.h"
#include "network/http/nwHttpSession.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/net/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

class FileUrls : public engine::EngineTest {
 protected:
  // Writes the text through the file layer under the URL.
  static void WriteThroughFileLayer(const std::string& url, const std::string& text) {
    fwRef holder;
    ASSERT_TRUE(fw_CreateInstance(&holder, CLSID_FILE));
    auto* f = holder.As<IFile>();
    ASSERT_TRUE(fw_Succeeded(f->Open(url.c_str(), "wb"))) << url;
    uint32_t written = 0;
    ASSERT_TRUE(fw_Succeeded(f->Write(text.data(), uint32_t(text.size()), &written)));
    EXPECT_EQ(written, text.size());
    f->Close();
  }
  // The host path of a device path, its folder made.
  static std::string HostPath(const std::string& devicePath) {
    std::string host;
    EXPECT_TRUE(Corvane_MapDevicePath(devicePath.c_str(), host)) << devicePath;
    fs::create_directories(fs::path(host).parent_path());
    return host;
  }
  static std::string ReadHost(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Everything the send queue sends for a file chunk of the URL.
  static std::string SendQueueBytes(const std::string& url) {
    nwByteQueue q;
    nwByteChunk* chunk = q.AppendFile(url.c_str(), nullptr);
    EXPECT_NE(chunk, nullptr) << url;
    if (!chunk || !chunk->isFile) return "(not opened)";
    std::string sent;
    uint32_t n = 0;
    while (const uint8_t* p = q.GetData(&n)) {
      if (n == 0) break;
      sent.append(reinterpret_cast<const char*>(p), n);
      q.Consume(int32_t(n));
    }
    return sent;
  }
};

TEST_F(FileUrls, TheNetworkReadsTheFileTheFileLayerNamesByTheSameUrl) {
  struct Case {
    const char* devicePath;  // where the URL names a file on the device
    const char* writtenAs;   // the URL the file layer writes it under
    const char* readAs;      // the URL the network reads it under
  };
  const Case cases[] = {
      {"/NANDFlash/Upload/photo.txt", "file:///NANDFlash/Upload/photo.txt", "file:///NANDFlash/Upload/photo.txt"},
      // The "Storage" folder of a file URL is the device's, not ./Temp/Storage.
      {"/Storage/a.txt", "file:///Storage/a.txt", "file:///Storage/a.txt"},
      // The scheme in capitals names the same file.
      {"/NANDFlash/Upload/caps.txt", "file:///NANDFlash/Upload/caps.txt", "FILE:///NANDFlash/Upload/caps.txt"},
      {"/top.txt", "file:///top.txt", "File:///top.txt"},
  };
  const std::string programFolder = fw_GetProgramFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readAs);
    const std::string text = std::string("bytes of ") + c.devicePath + "\n";
    const std::string host = HostPath(c.devicePath);
    // A file of the same name under the program folder and under ./Temp
    // (where a plain "/Storage/..." path goes): neither may be read.
    const std::string decoy = HostPath(programFolder + c.devicePath);
    std::ofstream(decoy, std::ios::binary) << "program folder decoy";
    const std::string tempDecoy = HostPath(std::string("./Temp") + c.devicePath);
    std::ofstream(tempDecoy, std::ios::binary) << "temp decoy";

    WriteThroughFileLayer(c.writtenAs, text);
    EXPECT_EQ(ReadHost(host), text) << "the file layer put the file on the device path";
    EXPECT_EQ(SendQueueBytes(c.readAs), text);
    int32_t size = -1;
    EXPECT_EQ(nwHttpSession::GetFileSize(c.readAs, &size), FW_OK);
    EXPECT_EQ(size, int32_t(text.size()));
    fs::remove(host);
    fs::remove(decoy);
    fs::remove(tempDecoy);
  }
}

TEST_F(FileUrls, AMissingDeviceFileIsNotFoundUnderTheProgramFolder) {
  // Only the program folder holds the name: the URL names no file.
  const std::string decoy = HostPath(std::string(fw_GetProgramFolder()) + "/Upload/only-here.bin");
  std::ofstream(decoy, std::ios::binary) << "not on the device path";
  fs::remove(HostPath("/Upload/only-here.bin"));
  nwByteQueue q;
  nwByteChunk* chunk = q.AppendFile("file:///Upload/only-here.bin", nullptr);
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(chunk->isFile, 0);
  int32_t size = 0;
  EXPECT_EQ(nwHttpSession::GetFileSize("file:///Upload/only-here.bin", &size), FW_FAIL);
  EXPECT_EQ(size, -1);
  fs::remove(decoy);
}

TEST_F(FileUrls, OnlyFileUrlsAreOpenedAsLocalFiles) {
  fwRef holder;
  ASSERT_TRUE(fw_CreateInstance(&holder, CLSID_FILE));
  auto* f = holder.As<IFile>();
  EXPECT_EQ(nw_OpenLocalFile(f, nullptr), FW_FAIL);
  EXPECT_EQ(nw_OpenLocalFile(f, "wps://temp/a.bin"), FW_FAIL);
  EXPECT_EQ(nw_OpenLocalFile(f, "/NANDFlash/a.bin"), FW_FAIL);
  EXPECT_EQ(nw_OpenLocalFile(nullptr, "file:///a.bin"), FW_FAIL);
}

}  // namespace
