// The font object. UI thread.
#include "graphics/fonts/gxFont.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/fonts/gxFontMetrics.h"
#include "graphics/fonts/gxFontService.h"

namespace {

gxCanvasTextOps g_textOps = {};

// The metric size at which a font's ascent and descent are measured.
constexpr int32_t kMetricsSize = 2000;

// A float taken as an unsigned integer the way the device's conversion
// does: negative values and NaN give 0, values too large saturate.
uint32_t FloatToUnsigned(float value) {
  // The negated test also catches NaN. Both range checks matter because converting an out-of-range
  // float to an integer is undefined.
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return 0xffffffffu;
  return uint32_t(value);
}

struct StyleByte {
  uint8_t gxFontDesc::*field;
  uint8_t flag;
};
// The descriptor's six style bytes and their flags.
constexpr StyleByte kStyleBytes[] = {
    {&gxFontDesc::italic, GX_FONT_ITALIC},       {&gxFontDesc::strikeThrough, GX_FONT_STRIKE_THROUGH},
    {&gxFontDesc::style18, GX_FONT_STYLE1},      {&gxFontDesc::smallCaps, GX_FONT_SMALL_CAPS},
    {&gxFontDesc::underline, GX_FONT_UNDERLINE}, {&gxFontDesc::style21, GX_FONT_STYLE32},
};

}  // namespace

void gx_SetCanvasTextOps(const gxCanvasTextOps* ops) { g_textOps = ops ? *ops : gxCanvasTextOps{}; }
const gxCanvasTextOps& gx_CanvasTextOps() { return g_textOps; }

IBase* gx_CreateFontObject() {
  // The component's creation adds the caller's one reference.
  return new (std::nothrow) gxFont();
}

gxFont::~gxFont() {
  if (smallCaps) smallCaps->Release();
  if (attached) attached->Release();
  DropEntry();
}

fwResult gxFont::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (localId == IID_FONT_BASE || localId == CLSID_FONT) {
    *out = this;
    return MW_OK;
  }
  *out = nullptr;
  return MW_E_INVALID_PARAMETER;
}

// Gives back this font's hold on the shared entry. The last hold deletes an entry not marked keep;
// a kept one stays, and the service, if there is one, is told.
void gxFont::DropEntry() {
  gxFontEntry* e = entry;
  if (!e) return;
  entry = nullptr;
  if (e->refCount) --e->refCount;
  if (e->refCount) return;
  if (!e->keep) {
    gxFontService::DeleteFont(e);
  } else if (gxFontService* service = gxFontService::Instance()) {
    service->OnEntryReleased();
  }
}

// The caller's descriptor is changed: three style bytes are cleared once flags has taken them.
// When no entry can be had, the font is left without one, though its flags are already the new
// ones.
fwResult gxFont::Create(gxFontDesc* desc, int keep) {
  if (!desc) return GX_E_FONT_NOT_CREATED;
  uint8_t f = 0;
  for (const StyleByte& s : kStyleBytes)
    if (desc->*s.field == 1) f |= s.flag;
  flags = f;
  // The font object's own flags: fonts that differ only in them share.
  desc->strikeThrough = 0;
  desc->underline = 0;
  desc->style21 = 0;
  DropEntry();
  gxFontService* service = gxFontService::GetInstance();
  gxFontEntry* e = service ? service->GetFont(desc, keep) : nullptr;
  if (!e) return GX_E_FONT_NOT_CREATED;
  entry = e;
  size = int16_t(desc->size);
  weight = uint8_t(desc->weight);
  gxFontMetricsRec metrics = {};
  if (fw_Succeeded(gx_GetFontMetrics(e->holder, kMetricsSize, &metrics))) {
    ascentAt2000 = metrics.ascent;
    descentAt2000 = metrics.descent;
  }
  // A starting value; Measure raises it when a taller character turns up.
  int16_t s = 0;
  GetSize(&s);
  lineHeight = uint16_t(s);
  return MW_OK;
}

// A style byte whose flag is clear, and the face name, keep what the caller had in them, so the
// descriptor should come in zeroed.
fwResult gxFont::GetDescriptor(gxFontDesc* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  out->size = size;
  out->weight = weight;
  for (const StyleByte& s : kStyleBytes)
    if (flags & s.flag) out->*s.field = 1;
  return MW_OK;
}

// The factor 0.0005 is 1/2000 and undoes the metric size: an ascent of 1800 at size 12 gives 10.8,
// cut to 10.
fwResult gxFont::GetAscent(uint16_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = uint16_t(int32_t(float(ascentAt2000) * float(size) * 0.0005f));
  return FW_OK;
}

// The added 1 rounds a fraction up before the cut: 400 at size 12 gives 2.4 + 1, so 3. A whole 2
// also becomes 3.
fwResult gxFont::GetDescent(uint16_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = uint16_t(int32_t(float(descentAt2000) * float(size) * 0.0005f + 1.0f));
  return FW_OK;
}

fwResult gxFont::GetSize(int16_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = size;
  return FW_OK;
}

fwResult gxFont::GetSizeUnsigned(int16_t* out) { return GetSize(out); }

// Sizes fall in three bands: below 12, 12 to 15, and 16 up. Step -1 answers the top of the band
// below, 1 the bottom of the band above, so 14 gives 11 or 16. With no band on that side, as for
// 20 with step 1, the size stays.
fwResult gxFont::GetSteppedSize(int32_t step, int32_t* out) {
  if (!out) return FW_PORT_FAIL;
  const int32_t s = entry ? entry->desc.size : size;
  int32_t r = s;
  if (s >= 16) {
    if (step == -1) r = 15;
  } else if (s >= 12) {
    if (step == -1) r = 11;
    if (step == 1) r = 16;
  } else if (step == 1) {
    r = 12;
  }
  *out = r;
  return FW_OK;
}

fwResult gxFont::SetColors(const uint32_t in[GX_FONT_COLOR_WORDS]) {
  if (!in) return MW_E_INVALID_PARAMETER;
  for (int i = 0; i < GX_FONT_COLOR_WORDS; ++i) colors[i] = in[i];
  return FW_OK;
}

fwResult gxFont::GetColors(uint32_t out[GX_FONT_COLOR_WORDS]) {
  if (!out) return MW_E_INVALID_PARAMETER;
  for (int i = 0; i < GX_FONT_COLOR_WORDS; ++i) out[i] = colors[i];
  return FW_OK;
}

fwResult gxFont::Reserved15() { return MW_OK; }

fwResult gxFont::Reserved18(int16_t* out) {
  if (out) *out = 0;
  return MW_OK;
}

// Style bytes are held against this font's flags, not the entry's descriptor, because Create
// clears three of them before it asks for the entry.
fwResult gxFont::Matches(const gxFontDesc* desc) {
  if (!desc) return MW_E_INVALID_PARAMETER;
  if (!entry || desc->size != size || desc->weight != weight) return MW_FAIL;
  for (const StyleByte& s : kStyleBytes)
    if ((desc->*s.field == 1) != ((flags & s.flag) != 0)) return MW_FAIL;
  const char* mine = entry->desc.faceName ? entry->desc.faceName : gxFontService::EmptyName();
  if (std::strcmp(desc->faceName ? desc->faceName : gxFontService::EmptyName(), mine) != 0) return MW_FAIL;
  return MW_OK;
}

fwResult gxFont::SetAttribute(int32_t attribute, float value) {
  const uint32_t v = FloatToUnsigned(value);
  uint8_t flag = 0;
  switch (attribute) {
    case 0:
      weight = uint8_t(v);
      return MW_OK;
    case 1:
      flag = GX_FONT_UNDERLINE;
      break;
    case 2:
      flag = GX_FONT_STRIKE_THROUGH;
      break;
    case 3:
      flag = GX_FONT_STYLE32;
      break;
    default:
      return MW_OK;
  }
  // The fraction is already cut off and the low byte decides: 0.5 clears the flag, 1.0 sets it.
  if (uint8_t(v))
    flags |= flag;
  else
    flags &= uint8_t(~flag);
  return MW_OK;
}

fwResult gxFont::SetStyleFlag2(int on) {
  if (on)
    flags |= GX_FONT_SMALL_CAPS;
  else
    flags &= uint8_t(~GX_FONT_SMALL_CAPS);
  return MW_OK;
}

gxTypefaceHolder* gxFont::GetTypeface() const { return entry ? entry->holder : nullptr; }

// The answer is 1 even when no companion could be made, so a caller must look at smallCaps itself.
int gxFont::CreateSmallCapsFont() {
  if (smallCaps || !entry) return 1;
  gxFont* companion = new (std::nothrow) gxFont();
  if (!companion) return 1;
  companion->AddRef();
  // A copy, since Create clears bytes in the descriptor it is given and the entry's own is shared.
  // The size is cut to a whole number: 12 becomes 960 / 100 = 9.
  gxFontDesc desc = entry->desc;
  desc.size = desc.size * 80 / 100;
  companion->Create(&desc, 1);
  // Kept even when Create fails; the companion then has no entry and GetCharWidth answers 0 for
  // it.
  smallCaps = companion;
  return 1;
}

// Besides giving the width, a call can raise lineHeight but not lower it, so the line height
// depends on what has been measured so far.
bool gxFont::Measure(uint16_t character, mwCanvas* canvas, int32_t* width) {
  fwSize s;
  if (!g_textOps.measureChar || !g_textOps.measureChar(canvas, this, character, &s)) return false;
  if (s.height > int32_t(lineHeight)) lineHeight = uint16_t(s.height > 0xffff ? 0xffff : s.height);
  *width = s.width > 0 ? s.width : 0;
  return true;
}

namespace {

// Keeps a width of a character below 256: 255 for zero width, the byte for
// 1..254, the wide hash for 255 and more (the byte stays 0 then).
void StoreWidth(gxFontEntry* e, uint16_t character, int32_t width) {
  if (width <= 0)
    e->widths[character] = 255;
  else if (width < 255)
    e->widths[character] = uint8_t(width);
  else
    e->wide->Add(character, uint32_t(width), e->keep != 0);
}

}  // namespace

// Widths live in the entry, so fonts that share it also share the measurements. The entry must not
// be null; GetCharWidth checks that first.
int32_t gxFont::MeasuredWidth(uint16_t character, mwCanvas* canvas) {
  // -1: the answer is 0 (zero width, or no measure to be had).
  gxFontEntry* e = entry;
  if (character >= 256) {
    if (const gxWidthHash::Node* n = e->wide->Find(character)) return n->width;
    int32_t w = 0;
    if (!Measure(character, canvas, &w)) return -1;
    e->wide->Add(character, uint32_t(w), e->keep != 0);  // a refused node only costs a new measure
    return w;
  }
  // This must come before the table is read, or a tab or line break would be measured like an
  // ordinary character. With a space of 4, character 160 gets 4 and the tab 16. If the space can't
  // be measured, nothing is stored and the next call tries again.
  if (e->widths[uint8_t(' ')] == 0) {  // the entry's first measurement
    int32_t space = 0;
    if (!Measure(' ', canvas, &space)) return -1;
    StoreWidth(e, ' ', space);
    StoreWidth(e, 160, space);
    StoreWidth(e, '\t', space * 4);
    e->widths[uint8_t('\n')] = 255;
    e->widths[uint8_t('\r')] = 255;
  }
  // Here 255 is the mark for zero width, so it is tested before the byte is returned as a width; a
  // true 255 sits in the hash.
  if (e->widths[character] == 255) return -1;
  if (e->widths[character]) return e->widths[character];
  // A zero byte means either not yet measured or too wide for a byte, so the hash is asked before
  // measuring.
  if (const gxWidthHash::Node* n = e->wide->Find(character)) return n->width;
  int32_t w = 0;
  if (!Measure(character, canvas, &w)) return -1;
  StoreWidth(e, character, w);
  return w > 0 ? w : -1;
}

int32_t gxFont::GetCharWidth(uint16_t character, int32_t extraSpacing, mwCanvas* canvas) {
  gxFont* font = this;
  // The body runs at most once, since the capital falls outside the tested range: 'a', 97, becomes
  // 'A', 65, and is then measured in the smaller companion.
  while ((font->flags & GX_FONT_SMALL_CAPS) && character >= 'a' && character <= 'z') {
    font->CreateSmallCapsFont();
    character = uint16_t(character - 32);
    if (!font->smallCaps) break;  // no companion: the capital of this font
    font = font->smallCaps;
  }
  if (!font->entry) return 0;
  const int32_t w = font->MeasuredWidth(character, canvas);
  if (w < 0) return 0;  // zero width, or not measurable now
  const int64_t spaced = int64_t(w) + extraSpacing;
  // Negative spacing can't shrink a character below 3, or below its own width if that is less: 10
  // with -9 gives 3, and 2 with -1 gives 2.
  const int32_t least = w < 3 ? w : 3;
  return spaced > least ? int32_t(spaced > INT32_MAX ? INT32_MAX : spaced) : least;
}
