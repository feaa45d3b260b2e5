// The drop-down style field of the settings and feed screens: a button that
// shows the current one of a list of option texts (or a fixed text) over a
// three-part background, with an icon at its left for kind 1. Choosing is
// the screen's: it reacts to the button's UIEV_CLICKED and then calls
// SelectItem. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiButton.h"

// Style bits of uiChoiceBox::boxStyle.
constexpr uint32_t UICB_FIXED_TEXT = 0x2;  // show the fixed text instead of the current option

class uiChoiceBox : public uiButton {
 public:
  static constexpr uint32_t kFirstImage = 208;  // 208-210 normal, 211-213 focused
  static constexpr uint32_t kIcon = 337;
  static constexpr uint8_t kKindWithIcon = 1;

  uiChoiceBox() = default;
  ~uiChoiceBox() override;                                                 // 0
  void Destroy() override;                                                 // 1
  fwResult OnPaint(const fwRect* update) override;                          // 13

  // Makes the option list when missing, sets the images 208-213 and the
  // kind, and creates the button (images 212 and 209, empty text), its
  // text centred and middle. The six words are not read. 1.
  int Create(uiWindow* parent, const fwRect* rect, uintptr_t w1, uintptr_t w2, uintptr_t w3, uintptr_t w4,
             uintptr_t w5, uintptr_t w6, uint8_t kind);
  // Appends a copy of the text (the list is made on first use).
  void AddItem(const char* text);
  // Makes the option at `index` current and the button's text, then
  // redraws; an index past the options (or no list) changes nothing.
  void SelectItem(int32_t index);
  // The first option equal to the text (bytes); 0 when none matches (as for
  // the first option: the screens then show the first one); -1 without an
  // option list.
  int32_t FindItem(const char* text);
  // Frees every option and the list.
  void ClearItems();

  int32_t ItemCount() const { return m_options ? int32_t(m_options->GetCount()) : 0; }
  bool HasOptionList() const { return m_options != nullptr; }
  // The option at `index`, or null.
  const char* ItemText(int32_t index) const;
  int32_t Current() const { return m_current; }
  uint8_t Kind() const { return m_kind; }
  const uint32_t* BackgroundImages() const { return m_images; }
  // The rectangle the text is drawn in, inside the client rectangle.
  fwRect TextArea();

  // Public properties, set by the screens.
  uint32_t boxStyle = 1;
  fwString fixedText;
  uint32_t textColour = 0;
  uint32_t focusedTextColour = 0;
  int32_t horizontal = 0;  // painter alignment: left
  int32_t vertical = 4;    // middle

 private:
  void FreeOptions();
  void DrawBackground(uiPainter& painter, const fwRect& client);

  uint32_t m_images[6] = {0, 0, 0, 0, 0, 0};
  uint8_t m_kind = 0;
  fwTypedList<fwString>* m_options = nullptr;  // owned, with its texts
  int32_t m_current = 0;
};
