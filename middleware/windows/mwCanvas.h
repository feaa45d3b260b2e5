// Drawing canvases are pooled by the middleware manager: a canvas whose last
// reference goes is reset and kept for the next request instead of freed.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"

class mwManager;


class mwCanvas : public fwRefObject {
 public:
  // Binds the canvas to the manager whose pool it returns to.
  explicit mwCanvas(mwManager* manager);
  ~mwCanvas() override = default;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // Binds a pooled canvas to its manager again before it is handed out.
  void Bind(mwManager* manager) { m_manager = manager; }
  mwManager* Manager() const { return m_manager; }

  mwCanvas* next = nullptr;  // next canvas of the pool

 protected:
  // The last reference resets the canvas and returns it to its manager's
  // pool (a canvas without a manager is destroyed).
  void OnLastRelease() override;

 private:
  void Reset();

  mwManager* m_manager;
};
