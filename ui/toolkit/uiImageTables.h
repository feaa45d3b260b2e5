// Where each UI image lies in the image pack "res/imgresfile.irp": byte
// offset and length of ids 0-662, the images back to back from offset 0;
// entry 663 of both tables is 0. tools/imgpack/imgpack.py writes the tables
// (uiImageTables.cpp) together with the pack from the art in ui/res/art.
#pragma once

#include <cstdint>

constexpr uint32_t UI_IMAGE_COUNT = 663;        // ids 0-662
constexpr uint32_t UI_IMAGE_TABLE_WORDS = 664;  // one more, 0, ends the tables

extern const int32_t ui_kImageOffsets[UI_IMAGE_TABLE_WORDS];
extern const int32_t ui_kImageSizes[UI_IMAGE_TABLE_WORDS];
// Length of the whole pack.
extern const int32_t ui_kImagePackBytes;
