// The layer's text renderer and the screen buffer's row conversion, as the
// device context's text calls and the window's present use them; tests
// install a font file of their own through SetTextRenderer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/win32_gdi.h"

namespace corvane::win32 {

// A line of text as the renderer draws it: `coverage` holds width x height
// bytes (0 = background, 255 = full text colour), rows top-down; `baseline`
// is the distance from the top row to the baseline. The font is the
// LOGFONTW that the device context has selected.
struct TextRun {
  int width = 0;
  int height = 0;
  int baseline = 0;
  std::vector<uint8_t> coverage;
};
using TextRenderer = bool (*)(void* context, const LOGFONTW& font, const char16_t* text, int count, TextRun* out);

// Installs the process's text renderer (nullptr removes it).
void SetTextRenderer(TextRenderer renderer, void* context);

// The renderer used while none is installed: the device's TrueType fonts
// ("\Windows\Fonts" under the device root; the face name picks
// "<face>.ttf", else DejaVuSans.ttf, else the first font there) drawn with
// FreeType. Fails with ERROR_NOT_SUPPORTED when the device has no fonts.
bool DeviceFontRenderer(void* context, const LOGFONTW& font, const char16_t* text, int count, TextRun* out);

// The same drawing with one host font file for every face: `context` is the
// file's path (a C string that outlives the installation). Fails with
// ERROR_NOT_SUPPORTED when FreeType cannot read the file.
bool FontFileRenderer(void* context, const LOGFONTW& font, const char16_t* text, int count, TextRun* out);

// One row of RGB565 pixels (little-endian bytes) widened to 32-bit 0RGB, each
// channel's top bits repeated into its low ones: the screen buffer's copy to
// its window. The vector form (SSE2) and the plain one give the same words.
void WidenRgb565Row(uint32_t* out, const uint8_t* in, int count);
void WidenRgb565RowPlain(uint32_t* out, const uint8_t* in, int count);

}  // namespace corvane::win32
