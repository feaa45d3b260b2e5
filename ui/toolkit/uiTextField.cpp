// The text display window (see uiTextField.h).
#include "ui/toolkit/uiTextField.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "ui/toolkit/uiPainter.h"

namespace {
constexpr uint32_t kOpaque = 255;
}  // namespace

uiTextField::~uiTextField() {
  fw_Free(m_text);
  m_text = nullptr;
}

void uiTextField::Destroy() {
  fw_Free(m_text);
  m_text = nullptr;
  uiWindow::Destroy();
}

int uiTextField::CreateField(uiWindow* parent, const fwRect* rect) {
  const fwRect none;
  return uiWindow::Create(parent, rect ? rect : &none, 0);
}

void uiTextField::SetText(const char* text) {
  char* copy = nullptr;
  if (text) {
    const size_t n = std::strlen(text);
    copy = static_cast<char*>(fw_Alloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
  }
  fw_Free(m_text);
  m_text = copy;
  if (m_native) {
    InvalidateRect(nullptr);
    Redraw();
  }
}

fwResult uiTextField::OnPaint(uintptr_t) {
  uiPainter painter(this);
  fwRect client;
  GetClientRect(&client);
  const int32_t height = client.Height();
  const uiImagePiece& left = m_pieces[0];
  const uiImagePiece& middle = m_pieces[1];
  const uiImagePiece& right = m_pieces[2];
  // The caps at their widths, the middle piece stretched between them; every
  // piece at the window's height.
  painter.DrawImageStretched(left.id, client.left, client.top, left.width, height, kOpaque);
  painter.DrawImageStretched(right.id, client.right - right.width, client.top, right.width, height, kOpaque);
  const int32_t rest = client.Width() - left.width - right.width;
  if (rest > 0) painter.DrawImageStretched(middle.id, client.left + left.width, client.top, rest, height, kOpaque);
  if (m_text && m_text[0]) {
    painter.SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
    painter.DrawTextAligned(&m_textRect, m_text, m_textColour, 1);
  }
  return UI_HANDLED;
}
