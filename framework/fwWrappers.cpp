/*
 * Looks the system interface up again on every call and keeps no pointer between calls, so a
 * wrapper works as soon as the interface exists. Without one, a wrapper returns a fixed fallback
 * and leaves the caller's output arguments unwritten. For the number wrappers that fallback can
 * equal a real result, so only the fwResult calls let a caller tell the two apart.
 */
#include "framework/fwWrappers.h"

#include <cstdarg>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"

void fw_DebugPrintf(const char* format, ...) {
  ISystem* sys = fw_GetSystem();
  // Leaving before va_start keeps va_start and va_end paired on both paths.
  if (!sys) return;
  va_list args;
  va_start(args, format);
  sys->DebugPrintF(format, args);
  va_end(args);
}

int32_t fw_Atoi(const char* text) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->AtoI(text) : 0;
}

float fw_Atof(const char* text) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->AtoF(text) : 0.0f;
}

// Without a system interface, end is not written, so set it beforehand if it is read afterwards.
double fw_StrToD(const char* text, char** end) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->StrToD(text, end) : 0.0;
}

int fw_Rand() {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->Rand() : 0;
}

void fw_Srand(uint32_t seed) {
  if (ISystem* sys = fw_GetSystem()) sys->SRand(seed);
}

int32_t fw_Abs(int32_t value) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->Abs(value) : 0;
}

double fw_Ceil(double x) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->Ceil(x) : 0.0;
}

double fw_Floor(double x) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->Floor(x) : 0.0;
}

double fw_Sqrt(double x) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->Sqrt(x) : 0.0;
}

double fw_Pow(double x, double y) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->Pow(x, y) : 0.0;
}

double fw_Sin(double x) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->Sin(x) : 0.0;
}

double fw_Cos(double x) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->Cos(x) : 0.0;
}

// Without a system interface the array silently keeps its old order, which matters to a binary
// search that follows.
void fw_QSort(void* base, size_t count, size_t size, fwCompareFn compare) {
  if (ISystem* sys = fw_GetSystem()) sys->Sort(base, count, size, compare);
}

double fw_Fabs(double x) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->FAbs(x) : 0.0;
}

// The fallback is 0, not c: 'A' then gives 0 rather than 'A' or 'a'.
int fw_ToLower(int c) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->ToLower(c) : 0;
}

fwResult fw_DateToSeconds(const fwDateTime* date, uint32_t* seconds) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->MakeTime(date, seconds) : FW_PORT_FAIL;
}

fwResult fw_SecondsToLocalDate(uint32_t seconds, fwDateTime* date) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->LocalTime(seconds, date) : FW_PORT_FAIL;
}

fwResult fw_SecondsToDate(uint32_t seconds, fwDateTime* date) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->GmTime(seconds, date) : FW_PORT_FAIL;
}

fwResult fw_GetCurrentTime(uint32_t* seconds) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->GetTime(seconds) : FW_PORT_FAIL;
}

fwResult fw_GetTickCount(uint32_t* ticks) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->GetTickCount(ticks) : FW_PORT_FAIL;
}

uint32_t fw_Ticks() {
  // The start value is what gets returned when fw_GetTickCount finds no system interface and
  // leaves ticks alone.
  uint32_t ticks = 0;
  fw_GetTickCount(&ticks);
  return ticks;
}

int32_t fw_StrFTime(char* buffer, uintptr_t size, uintptr_t format, uintptr_t date) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->StrFTime(buffer, size, format, date) : 0;
}

// A null result for want of a system interface leaves buffer as it was, possibly unterminated, so
// test the result before reading the buffer.
char* fw_IntToText(int32_t value, char* buffer, int radix) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->IToA(value, buffer, radix) : nullptr;
}
