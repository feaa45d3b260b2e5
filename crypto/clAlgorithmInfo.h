// Which algorithms the crypto component offers (CL_CLSID_ALGORITHM_INFO).
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/clResultCodes.h"

class IAlgorithmInfo : public fwRefObject {
 public:
  // 6: sets *available to 1 when the algorithm with that index is offered,
  // else 0; CL_OK (CL_FAIL for a null flag). The numbering of the indexes is
  // the caller's.
  virtual fwResult IsAvailable(int32_t index, uint8_t* available) = 0;
};

// Every one of the sixteen indexes 0 to 15 is offered; no other index is.
class clAlgorithmInfo final : public IAlgorithmInfo {
 public:
  static constexpr int32_t kAlgorithmCount = 16;

  fwResult IsAvailable(int32_t index, uint8_t* available) override;
};
