// CL_CLSID_SMALL_OBJECT: a small object with a reserved slot and a second interface
// that calls a stored function. Nothing stores a function, so it stays inert.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/clResultCodes.h"

class ISmallObject : public fwRefObject {
 public:
  // 6: reserved; answers CL_E_SMALL_OBJECT_RESERVED.
  virtual fwResult Reserved6() = 0;
};

// The second interface: one operation.
class ISmallObjectInvoke {
 public:
  virtual void Invoke(uintptr_t a, uintptr_t b) = 0;

 protected:
  ~ISmallObjectInvoke() = default;
};

class clSmallObject final : public ISmallObject, public ISmallObjectInvoke {
 public:
  typedef void (*Function)(void* context, uintptr_t a, uintptr_t b);

  fwResult Reserved6() override;
  // Calls the stored function with (context, a, b); does nothing without one.
  void Invoke(uintptr_t a, uintptr_t b) override;

  bool HasFunction() const { return m_function != nullptr; }

 private:
  Function m_function = nullptr;
  void* m_context = nullptr;
};
