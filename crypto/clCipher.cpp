#include "crypto/clCipher.h"

#include <cstring>

void cl_WipeKeyMaterial(void* p, size_t size) {
  // explicit_bzero is not removed as a dead store before the memory is freed.
  if (p && size) explicit_bzero(p, size);
}
