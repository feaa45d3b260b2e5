/*
 * Draws bytes from the kernel and turns them into random big numbers. The range draw repeats the
 * fixed-width draw until the value lies below the bound; that draw fills its buffer through the
 * checked byte call, which runs the source its caller passed. A failing source ends the chain at
 * once.
 */
#include "crypto/clRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "crypto/clBigNum.h"
#include "framework/fwMemory.h"

bool cl_SystemRandom(uint8_t* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    // May return fewer bytes than asked, so each pass resumes at done.
    ssize_t got = getrandom(buffer + done, length - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return false;
    done += size_t(got);
  }
  return true;
}

int32_t cl_RandomBytes(uint8_t* buffer, int32_t length, clRandomSource source) {
  if (length < 0 || (length > 0 && !buffer)) return -1;
  if (length == 0) return 0;
  if (!source(buffer, size_t(length))) {
    std::memset(buffer, 0, size_t(length));
    return -1;
  }
  return length;
}

int clBigNumber::Random(clBigNumber* r, int32_t bits, int top, int bottom, clRandomSource source) {
  if (bits < 0) return 0;
  if (bits == 0) return Zero(r);
  // Two top bits cannot be set in a one-bit number.
  if (bits == 1 && top > 0) return 0;
  int32_t bytes = (bits + 7) / 8;
  auto* buf = static_cast<uint8_t*>(fw_Alloc(size_t(bytes)));
  if (!buf) return 0;
  int ok = 0;
  if (cl_RandomBytes(buf, bytes, source) == bytes) {
    // Index of the top bit within the leading byte: 12 bits take 2 bytes, t = 3, mask 0x0F.
    int t = (bits - 1) % 8;
    if (top >= 0) {
      if (top == 0) {
        buf[0] |= uint8_t(1u << t);
      } else if (t == 0) {
        // The top two bits straddle two bytes, as with 9 bits; buf[1] exists because one bit was
        // refused above.
        buf[0] = 1;
        buf[1] |= 0x80;
      } else {
        buf[0] |= uint8_t(3u << (t - 1));
      }
    }
    buf[0] &= uint8_t(0xFFu >> (7 - t));
    if (bottom) buf[bytes - 1] |= 1;
    ok = FromBytes(buf, bytes, r) != nullptr;
  }
  std::memset(buf, 0, size_t(bytes));
  fw_Free(buf);
  return ok;
}

int clBigNumber::RandomRange(clBigNumber* r, const clBigNumber* bound, clRandomSource source) {
  if (bound->negative || IsZero(bound)) return 0;
  int32_t k = NumBits(bound);
  if (k == 1) return Zero(r);
  // For bound 9 (k = 4), 5 bits give 0 to 31; 27 to 31 are redrawn, and the rest fold so that each
  // result comes from exactly three draws, keeping it uniform.
  if (!IsBitSet(bound, k - 2) && !IsBitSet(bound, k - 3)) {
    // The bound lies just above a power of two: draw one bit more and fold
    // twice, so that fewer draws are thrown away.
    do {
      if (!Random(r, k + 1, -1, 0, source)) return 0;
      if (CompareAbs(r, bound) >= 0) {
        if (!SubAbs(r, r, bound)) return 0;
        if (CompareAbs(r, bound) >= 0 && !SubAbs(r, r, bound)) return 0;
      }
    } while (CompareAbs(r, bound) >= 0);
  } else {
    do {
      if (!Random(r, k, -1, 0, source)) return 0;
    } while (CompareAbs(r, bound) >= 0);
  }
  return 1;
}
