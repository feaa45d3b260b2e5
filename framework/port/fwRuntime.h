// The port's runtime: pseudo-random numbers, mathematics, text to number,
// bounded formatted output, debug output and the trace file. The system
// interface forwards its runtime slots here, so no component calls the
// platform's C library directly.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Capacity of every formatting buffer, the terminating zero included.
constexpr size_t FW_FORMAT_BUFFER = 2048;

double fw_PortStrToD(const char* text, char** end);
int fw_PortRand();
void fw_PortSRand(uint32_t seed);
// (x XOR (x >> 31)) + (1 when x < 0): the most negative value stays as it is.
int32_t fw_PortAbs(int32_t x);
double fw_PortCeil(double x);
double fw_PortFloor(double x);
double fw_PortPow(double x, double y);
double fw_PortSin(double x);
double fw_PortCos(double x);
double fw_Tan(double x);
double fw_ACos(double x);
double fw_ASin(double x);
double fw_ATan(double x);
// The arc tangent of y / x in the right quadrant (y first, as atan2).
double fw_ATan2(double y, double x);
double fw_Exp(double x);
double fw_Log(double x);
// Square root computed in software on the bit pattern, correctly rounded in
// the current rounding mode: NaN for negative values, -0 for -0.
double fw_PortSqrt(double x);
// x - y * t with t = x / y truncated to a signed 32-bit integer; quotients
// outside that range (and y = 0) give the C library's fmod.
double fw_FMod(double x, double y);
// The value with its sign bit cleared.
double fw_PortFAbs(double x);
// The platform supplies no text here: FW_PORT_OK, nothing written.
uint32_t fw_GetPlatformText(char* buffer, uintptr_t a, uintptr_t b, uintptr_t c);

// Formats into `buffer`, which holds FW_FORMAT_BUFFER bytes: at most 2047
// characters and always a terminating zero. Answers the number of characters
// written. NSPR's conversions: flags - + space 0, width and precision (also
// *), size prefixes h, l (32 bits), ll (64 bits), conversions d i u o x X c
// s p n e E f g and %%, numbered arguments ("%2$s"); a format that mixes
// numbered and plain conversions answers 0 and leaves the buffer untouched; a
// null text prints "(null)".
int32_t fw_VSPrintF(char* buffer, const char* format, va_list args);
int32_t fw_SPrintF(char* buffer, const char* format, ...);

// Debug output: quiet unless CORVANE_DEBUG is set (see fwDebug.h).
void fw_DebugPrint(const char* text);

// Appends the text and CR LF to "trace.txt" in the device root. The file is
// bounded by `limit` bytes: when a line would take it past the limit, it is
// renamed to "trace.txt.1" (replacing an older one) and a new file is begun,
// so the two together never hold much more than twice the limit. A line
// longer than the limit is cut to it.
constexpr size_t FW_TRACE_FILE_LIMIT = 1024 * 1024;
void fw_AppendTraceFile(const char* text, size_t limit = FW_TRACE_FILE_LIMIT);
