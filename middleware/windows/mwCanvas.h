// Drawing canvases are pooled by the middleware manager: a canvas whose last
// reference goes is reset and kept for the next request instead of freed.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"

class mwManager;


class mwCanvas : public fwObject {
 public:
  // Binds the canvas to the manager whose pool it returns to.
  explicit mwCanvas(mwManager* manager);
  ~mwCanvas() override = default;

  fwResult AddRef() override;
  // At a count of 0 the canvas is reset and goes back to its manager's pool
  // (or is destroyed when it has no manager).
  fwResult Release() override;
  fwResult QueryInterface(fwClassId localId, void** out) override;

  // Binds a pooled canvas to its manager again before it is handed out.
  void Bind(mwManager* manager) { m_manager = manager; }
  uint32_t RefCount() const { return m_refCount; }
  mwManager* Manager() const { return m_manager; }

  mwCanvas* next = nullptr;  // next canvas of the pool

 private:
  void Reset();

  mwManager* m_manager;
  uint32_t m_refCount = 0;
};
