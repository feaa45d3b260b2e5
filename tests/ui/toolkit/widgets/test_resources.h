// A resource manager of the tests: one-colour PNG images, written and
// decoded, by id. The images must go while the engine (and its heap) is
// still there: a test releases them in its TearDown.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "graphics/images/gxImage.h"
#include "tests/common/testhost/testhost.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace tktest {

class TestResources : public IResourceManager {
 public:
  ~TestResources() override { Clear(); }
  const char* GetErrorPage(int32_t, int32_t, uintptr_t) override { return ""; }
  const char* GetString(uint32_t) override { return ""; }
  int32_t GetImage(uint32_t id, fwSize* size, IImage** out) override {
    asked.push_back(id);
    auto it = images.find(id);
    if (it == images.end()) {
      if (size) *size = fwSize();
      if (out) *out = nullptr;
      return 0;
    }
    it->second->GetSize(size);
    *out = it->second;
    return 1;
  }
  void ReleaseImage(uint32_t, uintptr_t) override {}
  fwSize GetImageSize(uint32_t id) override {
    fwSize s;
    if (images.count(id)) images[id]->GetSize(&s);
    return s;
  }
  uint32_t GetStyleImageId(int32_t) override { return 0; }

  // A w x h PNG of one colour (0x00RRGGBB), written and decoded. The file's
  // name holds the process id and it is removed once read: test programs
  // running side by side share the folder.
  bool Add(uint32_t id, int w, int h, uint32_t rgb, const std::string& folder) {
    std::vector<uint32_t> px(size_t(w) * size_t(h), rgb);
    const std::string path = folder + "/image" + std::to_string(id) + "-" + std::to_string(getpid()) + ".png";
    if (!corvane::testhost::WritePng(path, px.data(), w, h, w)) return false;
    std::vector<uint8_t> bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    gxImage* image = gxImage::New();
    if (!image) return false;
    image->AddRef();
    if (image->LoadMemory(bytes.data(), int32_t(bytes.size()), 0) != MW_OK || image->Decode(0) != MW_OK) {
      image->Release();
      return false;
    }
    images[id] = image;
    return true;
  }
  void Clear() {
    for (auto& [id, image] : images) image->Release();
    images.clear();
  }

  std::map<uint32_t, gxImage*> images;
  std::vector<uint32_t> asked;
};

}  // namespace tktest
