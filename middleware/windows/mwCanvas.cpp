#include "middleware/windows/mwCanvas.h"

#include "middleware/mwManager.h"

mwCanvas::mwCanvas(mwManager* manager) : m_manager(manager) {}

void mwCanvas::OnLastRelease() {
  Reset();
  if (m_manager) m_manager->ReturnCanvas(this);
  else delete this;
}

fwResult mwCanvas::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (localId == CLSID_CANVAS) {
    *out = this;
    return MW_OK;
  }
  *out = nullptr;
  return MW_E_INVALID_PARAMETER;
}

void mwCanvas::Reset() {
  // A pooled canvas belongs to no component until it is handed out again.
  SetOwner(nullptr);
  next = nullptr;
}
