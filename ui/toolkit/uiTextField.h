// A text display window: a three-part background (left cap, stretched
// middle, right cap; each an image id with the size it is drawn in), a text
// colour and a text rectangle inside the window in which the text is drawn
// centred and middle with the window's font. The command bar's label bubble
// and the keyboard's key preview are text fields. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiWindow.h"

struct uiImagePiece {
  uint32_t id = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class uiTextField : public uiWindow {
 public:
  uiTextField() = default;
  ~uiTextField() override;
  void Destroy() override;
  fwResult OnPaint(uintptr_t parameter) override;

  // Creates the window (no toolkit style bits: hidden until shown). 1, or 0
  // when it cannot be made.
  int CreateField(uiWindow* parent, const fwRect* rect);
  // Keeps a heap copy of the UTF-8 text (null: no text) and repaints.
  void SetText(const char* text);
  const char* Text() const { return m_text ? m_text : ""; }

  void SetPieces(const uiImagePiece& left, const uiImagePiece& middle, const uiImagePiece& right) {
    m_pieces[0] = left;
    m_pieces[1] = middle;
    m_pieces[2] = right;
  }
  const uiImagePiece& Piece(int i) const { return m_pieces[i]; }
  void SetTextColour(uint32_t colour) { m_textColour = colour; }
  uint32_t TextColour() const { return m_textColour; }
  void SetTextRect(const fwRect& rect) { m_textRect = rect; }
  const fwRect& TextRect() const { return m_textRect; }

 private:
  uiImagePiece m_pieces[3];
  uint32_t m_textColour = 0;
  fwRect m_textRect;
  char* m_text = nullptr;  // engine heap
};
