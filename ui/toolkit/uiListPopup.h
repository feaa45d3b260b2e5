// The list popup: a frame holding a list view, placed next to an edit
// control. uiAutoCompletePopup, built on it, is the URL suggestion popup of
// an edit with UIEDIT_SUGGESTIONS: as the user types it lists the typed URLs
// (uiTypedUrlStore.h) that begin with the text, placed below or above the
// edit in whole rows of 36 pixels, hides when nothing matches, puts a chosen
// suggestion into the edit and remembers the URLs the user enters.
// UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiFrame.h"

class uiEdit;
class uiListView;
class uiUrlHistory;

class uiListPopup : public uiFrame {
 public:
  // The last and the saved text hold this many bytes with their terminator.
  static constexpr size_t kTextSize = 257;
  static constexpr uint32_t kListBackground = 0x002d2d2d;

  uiListPopup() = default;
  ~uiListPopup() override;

  // Creates the frame (no title, style 1) and the list in its client panel
  // over the whole client area; the owner becomes `parent`. 1, or 0.
  virtual int Create(uiWindow* parent, uiEdit* edit, const fwRect* rect);
  // Nothing here; the suggestion popup gives them.
  virtual void UpdateSuggestions();
  virtual void EnterList();
  virtual void RememberUrl();
  virtual void Close();

  uiListView* List() const { return m_list; }
  uiWindow* Owner() const { return m_owner; }
  uiEdit* Edit() const { return m_edit; }
  const fwRect& Area() const { return m_area; }
  const fwRect& Anchor() const { return m_anchor; }
  int32_t Placement() const { return m_placement; }
  const char* LastText() const { return m_lastText; }
  const char* SavedText() const { return m_savedText; }

  // Copies UTF-8 text into a kTextSize buffer, cut at the last whole
  // character that fits; the buffer always ends with a zero byte.
  static void CopyText(char* target, const char* text);

 protected:
  uiWindow* m_owner = nullptr;  // not owned
  uiListView* m_list = nullptr;  // owned
  fwRect m_area;
  fwRect m_anchor;
  int32_t m_placement = 1;  // 1 below the anchor, 0 above
  char m_lastText[kTextSize] = {};
  char m_savedText[kTextSize] = {};
  uiUrlHistory* m_history = nullptr;  // owned
  uiEdit* m_edit = nullptr;           // not owned
};

class uiAutoCompletePopup : public uiListPopup {
 public:
  static constexpr int32_t kRowHeight = 36;
  static constexpr int32_t kMaxEditUnits = 256;

  // Makes the typed-URL history (which reads its file).
  uiAutoCompletePopup();
  ~uiAutoCompletePopup() override;
  // Clears and hides the popup instead of destroying it.
  void Destroy() override;
  fwResult OnEvent(const uiEvent& event) override;
  void UpdateSuggestions() override;
  void EnterList() override;
  void RememberUrl() override;
  void Close() override;

  // Creates the popup for the edit; area is where it may go, anchor the
  // edit's rectangle (both on the screen). 1, or 0.
  int Attach(uiWindow* parent, uiEdit* edit, const fwRect& area, const fwRect& anchor);
  void Dismiss();
  // Empties the list, forgets the last text and hides the popup.
  fwResult Clear();
  // The rectangle for `count` rows of 36 pixels below the anchor or, when
  // more room is above, above it, within the area. 0 when neither side has
  // room for one row; otherwise 1 with *placement 1 (below) or 0 (above).
  static int ComputePlacement(int32_t count, const fwRect& anchor, const fwRect& area, fwRect* out,
                              int32_t* placement);
  uiUrlHistory* History() const { return m_history; }
};
