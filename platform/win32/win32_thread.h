// Filled in by its own unit of the platform layer.
#pragma once
#include "platform/win32/win32_base.h"
