// The bytes of a framework string as a std::string, for comparisons.
#pragma once

#include <string>

#include "framework/fwString.h"

inline std::string Bytes(const fwString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }
