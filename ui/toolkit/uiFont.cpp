#include "ui/toolkit/uiFont.h"

#include "framework/fwObject.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/fonts/gxFont.h"

fwResult uiFont::Set(int32_t height, int32_t style) {
  Release();
  m_height = height;
  m_style = style;
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_FONT)) return FW_FAIL;
  void* itf = nullptr;
  // The interface comes with a reference of its own, which the holder keeps.
  fw_QueryInterface(object.Get(), CLSID_FONT, &itf);
  // A maker that hands out something other than a font gives no font.
  if (!itf) return FW_FAIL;
  IFont* font = static_cast<IFont*>(static_cast<IBase*>(itf));
  m_font = font;
  gxFontDesc desc;
  desc.size = height;
  desc.weight = (style >= 1 && style <= 9) ? style : 0;
  return font->Create(&desc, 1);
}

void uiFont::Release() {
  IFont* font = m_font;
  if (!font) return;
  m_font = nullptr;
  font->Release();
}

int32_t uiFont::GetHeight() const {
  if (!m_font) return -1;
  int16_t height = 0;
  if (fw_Failed(m_font->GetSize(&height))) return -1;
  return height;
}
