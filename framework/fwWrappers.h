// Thin framework calls for numbers, mathematics, time and debug output. Code
// outside the middleware calls these instead of the platform's runtime: each
// fetches the system interface and forwards its arguments unchanged to one
// slot, so the middleware decides how every service is done. The wrappers add
// no checks of their own: before the middleware is loaded there is no system
// interface, and the number wrappers then answer 0 (the others a failure).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwTypes.h"

typedef int (*fwCompareFn)(const void* a, const void* b);

void fw_DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int32_t fw_Atoi(const char* text);
float fw_Atof(const char* text);
double fw_StrToD(const char* text, char** end);
int fw_Rand();
void fw_Srand(uint32_t seed);
int32_t fw_Abs(int32_t value);
double fw_Ceil(double x);
double fw_Floor(double x);
double fw_Sqrt(double x);
double fw_Pow(double x, double y);
double fw_Sin(double x);
double fw_Cos(double x);
void fw_QSort(void* base, size_t count, size_t size, fwCompareFn compare);
double fw_Fabs(double x);
int fw_ToLower(int c);
fwResult fw_DateToSeconds(const fwDateTime* date, uint32_t* seconds);
fwResult fw_SecondsToLocalDate(uint32_t seconds, fwDateTime* date);
fwResult fw_SecondsToDate(uint32_t seconds, fwDateTime* date);
fwResult fw_GetCurrentTime(uint32_t* seconds);
fwResult fw_GetTickCount(uint32_t* ticks);
// The tick count in milliseconds; 0 when it cannot be read.
uint32_t fw_Ticks();
int32_t fw_StrFTime(char* buffer, uintptr_t size, uintptr_t format, uintptr_t date);
char* fw_IntToText(int32_t value, char* buffer, int radix);
