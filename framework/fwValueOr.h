// A value or the failure that stands in its place, for answers inside a
// component that are either a result or "could not": the failure keeps its
// fwResult code, so the caller that crosses a component boundary can still
// hand it on. Plain value type; no allocation, no threads of its own.
#pragma once

#include <utility>

#include "framework/fwResult.h"

template <class T>
class fwValueOr {
 public:
  // A value.
  fwValueOr(T value) : m_value(std::move(value)), m_result(FW_OK) {}
  // A failure (a code for which fw_Failed holds; any other code is taken
  // as FW_FAIL, so a failure never reads as a value).
  static fwValueOr Failure(fwResult result) { return fwValueOr(FailureTag{}, fw_Failed(result) ? result : FW_FAIL); }

  bool HasValue() const { return !fw_Failed(m_result); }
  explicit operator bool() const { return HasValue(); }
  // The value; only when HasValue().
  const T& Value() const { return m_value; }
  // The value, or the fallback for a failure.
  T ValueOr(T fallback) const { return HasValue() ? m_value : fallback; }
  // FW_OK for a value, else the failure's code.
  fwResult Result() const { return m_result; }

 private:
  struct FailureTag {};
  fwValueOr(FailureTag, fwResult failure) : m_value(), m_result(failure) {}

  T m_value;
  fwResult m_result;
};
