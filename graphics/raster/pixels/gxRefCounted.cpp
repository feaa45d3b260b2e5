// Storable objects: the base writes no fields.
#include "graphics/raster/pixels/gxRefCounted.h"

bool gxStorableObject::Flatten(gxFlattenWriter&) const { return true; }
