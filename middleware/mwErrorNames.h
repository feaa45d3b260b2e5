// The error-name object (class id 4122): a middleware singleton that lives
// until the middleware's named objects are destroyed. Names themselves come
// from mw_GetErrorName (mwRuntime.h).
#pragma once

#include "framework/fwObject.h"

class mwErrorNames : public fwNamedObject {
 public:
  // The singleton, made on first use; null when it cannot be allocated.
  static mwErrorNames* GetInstance();
  // The singleton if it exists.
  static mwErrorNames* Instance();
  ~mwErrorNames() override;

 private:
  mwErrorNames();
};
