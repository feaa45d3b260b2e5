// The Win32 / Windows CE / Winsock subset that the engine and the host call,
// implemented on POSIX. Include this header; the parts below are split by area.
#pragma once

#include "platform/win32/win32_base.h"
#include "platform/win32/win32_debug.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_module.h"
#include "platform/win32/win32_memory.h"
#include "platform/win32/win32_thread.h"
#include "platform/win32/win32_time.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_window.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/winsock.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_registry.h"
