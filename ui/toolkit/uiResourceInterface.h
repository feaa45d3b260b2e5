// The toolkit's resource interface: UI texts, decoded UI images and error
// pages by number. The application object owns the one implementation
// (uiResourceManager); every toolkit class reaches it through the
// application and never releases what it answers. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"

class IImage;

class IResourceManager {
 public:
  virtual ~IResourceManager() = default;
  // The HTML page shown in place of a page that failed to load, built in
  // the manager's own buffer: valid until the next call. Never null.
  // detail is an HTTP status for some kinds and a text pointer for others.
  virtual const char* GetErrorPage(int32_t state, int32_t errorKind, uintptr_t detail) = 0;
  // The UTF-8 UI text of an id in the current language; "" when there is
  // none. Valid for the whole run.
  virtual const char* GetString(uint32_t id) = 0;
  // 1 with the decoded image and its size when the id can be loaded, else 0
  // with the outputs cleared. The image stays the manager's.
  virtual int32_t GetImage(uint32_t id, fwSize* size, IImage** image) = 0;
  // Drops the cached entry of an id (key: the holder record to withdraw).
  virtual void ReleaseImage(uint32_t id, uintptr_t key) = 0;
  // {width, height} of an image id, {0, 0} when it cannot be loaded.
  virtual fwSize GetImageSize(uint32_t id) = 0;
  // The image id of a scroll-bar part kind (8-16) in the current image
  // style; 0 for any other kind.
  virtual uint32_t GetStyleImageId(int32_t kind) = 0;
  // Alias used by the scroll-bar screens.
  uint32_t GetScrollBarImageId(int32_t kind) { return GetStyleImageId(kind); }
};
