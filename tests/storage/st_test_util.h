// Shared fixture of the storage tests: a fresh device root per test (with
// the device's Temp folder and the program folder), the storage component
// and its objects, restarts, and host-side access to the store's files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/fwShared.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "storage/stStorage.h"
#include "storage/stVolumeManager.h"

namespace sttest {

namespace fs = std::filesystem;

inline std::vector<uint8_t> ReadHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteHostFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Collects the storage events.
struct EventLog {
  std::vector<stEventRecord> events;
  static void Listener(stEventRecord* r, void* ctx) { static_cast<EventLog*>(ctx)->events.push_back(*r); }
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> c;
    for (const auto& e : events) c.push_back(e.code);
    return c;
  }
  int Count(uint32_t code) const {
    int n = 0;
    for (const auto& e : events) n += e.code == code ? 1 : 0;
    return n;
  }
};

class StorageTest : public ::testing::Test {
 public:
  fs::path Store(const std::string& rel) const { return root_ / "Temp" / "Storage" / rel; }
  fs::path TablePath() const { return program_ / "filesysteminfo.dat"; }
  fs::path SettingsPath() const { return program_ / "cwconfiguration.ini"; }

 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("corvane-storage-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(root_);
    fs::create_directories(root_ / "Temp");
    Corvane_SetDeviceRoot(root_.c_str());
    // The shared context the library's start makes.
    ASSERT_EQ(fw_CreateSharedContext(), 1);
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    program_ = folder;
    fs::create_directories(program_);
  }

  void TearDown() override {
    StopStorage();
    fw_DestroyComponentObjects("middleware");
    Corvane_SetDeviceRoot(nullptr);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // The component, as the component manager would load it.
  fwComponent* Component() {
    if (!component_) {
      fwInitBlock init{};
      fwSharedContext* ctx = fw_GetSharedContext();
      init.sharedBlock = ctx ? ctx->block : nullptr;
      EXPECT_EQ(st_ComponentEntry(&init), 1);
      component_ = init.component;
    }
    return component_;
  }

  template <class T>
  T* Create(fwClassId id) {
    IBase* obj = nullptr;
    EXPECT_EQ(Component()->CreateObject(id, &obj), ST_OK);
    return static_cast<T*>(obj);
  }
  IStorageFile* NewFile() { return Create<IStorageFile>(CLSID_STORAGE_FILE); }
  IStorage* Access() {
    if (!access_) access_ = Create<IStorage>(CLSID_STORAGE);
    return access_;
  }
  IStorageService* Service() {
    if (!service_) service_ = Create<IStorageService>(CLSID_STORAGE_SERVICE);
    return service_;
  }

  // Ends the storage as an unload of the component does (nothing is
  // flushed); the next use starts it again from the store on disk.
  void StopStorage() {
    if (access_) access_->Release();
    if (service_) service_->Release();
    access_ = nullptr;
    service_ = nullptr;
    delete component_;
    component_ = nullptr;
    fw_DestroyComponentObjects("storage");
  }

  // Writes a whole file through IStorageFile (mode: read, created anew, appending).
  bool Put(const std::string& path, const std::vector<uint8_t>& data, uint32_t mode = 13) {
    IStorageFile* f = NewFile();
    if (!f) return false;
    bool ok = f->Open(path.c_str(), mode) == ST_OK;
    size_t at = 0;
    while (ok && at < data.size()) {
      int32_t n = 0;
      int32_t chunk = int32_t(std::min<size_t>(data.size() - at, 7000));
      ok = f->Write(data.data() + at, chunk, &n) == ST_OK && n == chunk;
      at += size_t(n);
    }
    if (f->Close() != ST_OK) ok = false;
    f->Release();
    return ok;
  }

  // Reads a whole file; false when it does not open.
  bool Get(const std::string& path, std::vector<uint8_t>* out) {
    out->clear();
    IStorageFile* f = NewFile();
    if (!f) return false;
    if (f->Open(path.c_str(), STG_OPEN_READ) != ST_OK) {
      f->Release();
      return false;
    }
    int32_t size = -1;
    bool ok = f->GetSize(&size) == ST_OK && size >= 0;
    out->resize(size_t(size > 0 ? size : 0));
    if (ok && size > 0) {
      std::vector<uint8_t> buf(size_t(size) + 1);
      int32_t n = 0;
      ok = f->Read(buf.data(), size, &n) == ST_OK && n == size;
      std::copy(buf.begin(), buf.begin() + size, out->begin());
    }
    f->Close();
    f->Release();
    return ok;
  }

  fs::path root_;
  fs::path program_;
  fwComponent* component_ = nullptr;
  IStorage* access_ = nullptr;
  IStorageService* service_ = nullptr;
  static inline int counter_ = 0;
};

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v[i] = uint8_t(x);
  }
  return v;
}

}  // namespace sttest
