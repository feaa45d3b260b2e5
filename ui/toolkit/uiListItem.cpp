// The list items (see uiListItem.h).
#include "ui/toolkit/uiListItem.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

constexpr mwColor kItemFill = 0xb1b1b1;
constexpr mwColor kSelectedFill = 0x640000ff;
constexpr mwColor kOutline = 0;

}  // namespace

uiListItem::~uiListItem() {
  if (char* text = m_text) {
    m_text = nullptr;
    fw_Free(text);
  }
}

void uiListItem::Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom, int pressed) {
  if (!painter) return;
  if (m_tileFlag) {
    // The tile image repeated along the bottom edge, from x 0 to the right
    // edge. An image the resource manager does not know (width 0) draws
    // nothing: stepping by 0 would never reach the edge.
    IResourceManager* resources = uiAppContext::ResourceManager();
    if (!resources) return;
    const fwSize size = resources->GetImageSize(m_tileImageId);
    if (size.width <= 0) return;
    for (int32_t x = 0; x < right; x += size.width) {
      painter->DrawImage(m_tileImageId, x, bottom - m_tileHeight, size.width, m_tileHeight, 255);
    }
    return;
  }
  ICanvas* canvas = painter->Canvas();
  const fwRect rect(left, top, right, bottom);
  if (canvas) canvas->SetClipRect(&rect);
  if (pressed) {
    painter->FillRect(&rect, m_pressedColour);
  } else {
    painter->FillRect(&rect, kItemFill);
    if (m_selected) {
      painter->FillRect(&rect, kSelectedFill);
      painter->DrawRect(&rect, kOutline, 1);
      if (m_text) painter->DrawTextAligned(&rect, m_text, m_selectedTextColour, 1);
    } else {
      painter->DrawRect(&rect, kOutline, 1);
      if (m_text) painter->DrawTextAligned(&rect, m_text, m_textColour, 1);
    }
  }
  if (canvas) {
    canvas->Present();
    canvas->ResetClipRect();
  }
}

void uiListItem::SetSelected(int flag) { m_selected = uint8_t(flag); }

int uiListItem::IsSelected() { return m_selected; }

void uiListItem::SetText(const char* text) {
  if (!text) return;
  if (char* old = m_text) {
    m_text = nullptr;
    fw_Free(old);
  }
  const size_t length = std::strlen(text);
  char* copy = static_cast<char*>(fw_Alloc(length + 1));
  if (!copy) return;
  for (size_t i = 0; i < length; ++i) copy[i] = text[i] == '\n' ? ' ' : text[i];
  copy[length] = 0;
  m_text = copy;
}

// ------------------------------------------------------------ uiListEntry

uiListEntry::~uiListEntry() {
  m_entryWord = 0;
  m_entryShort = 0;
  m_entryByte = 0;
}

// The body is the hit rectangle when the entry was given one, else the
// whole of the entry: a plain row is chosen wherever it is tapped.
int uiListEntry::HitTest(int32_t x, int32_t y) {
  const fwRect& body = m_hitRect.IsRectEmpty() ? m_rect : m_hitRect;
  return body.PtInRect(fwPoint(x, y)) ? 0 : -1;
}
