// The published palette's one instance. UI thread.
#include "graphics/images/gxActivePalette.h"

gxPaletteRef gxActivePalette = {nullptr, 0};
