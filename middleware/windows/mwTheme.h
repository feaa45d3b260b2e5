// The look-and-feel singleton of the form controls: ten groups of colour
// words (red, green, blue in bytes 0-2, transparency in byte 3) with built-in
// defaults, and the few extra values the controls take from it (the message
// box control's hook pair and rectangle, the text input's bar width, the
// button's size and draw hooks). Class id 4136; made on first request and
// destroyed with the middleware. Runs on the host's UI thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/windows/mwMessageBox.h"

// The groups, by the control kind that paints with them.
enum : uint32_t {
  MW_THEME_BUTTON = 0,
  MW_THEME_CHECK_BOX = 1,
  MW_THEME_COMBO_BOX = 2,
  MW_THEME_TEXT_INPUT = 3,
  MW_THEME_LIST_BOX = 4,
  MW_THEME_MESSAGE_BOX = 5,
  MW_THEME_RADIO_BUTTON = 6,
  MW_THEME_SCROLL_BAR = 7,
  MW_THEME_POPUP_LIST = 8,
  MW_THEME_LABEL = 9,
};
constexpr uint32_t MW_THEME_GROUP_COUNT = 10;
// Words of each group, and of all of them together.
constexpr uint32_t kThemeGroupWords[MW_THEME_GROUP_COUNT] = {29, 13, 15, 10, 18, 10, 19, 21, 15, 3};
constexpr uint32_t kThemeAllWords = 153;
// Entries of each of the two pair tables.
constexpr uint32_t kThemePairEntries = 10;

class ITheme : public fwObject {
 public:
  virtual fwResult ResetColors() = 0;                                             // 6
  virtual fwResult SetColorGroup(uint32_t group, const uint32_t* record) = 0;     // 7
  virtual fwResult GetColorGroup(uint32_t group, uint32_t* out) = 0;              // 8
  virtual fwResult SetValuePair(uint32_t group, uintptr_t a, uintptr_t b) = 0;    // 9
  virtual fwResult GetValue(uint32_t group, uintptr_t reserved, uintptr_t* out) = 0;  // 10
  virtual fwResult SetRectValue(uint32_t group, const fwRect* rect) = 0;          // 11
  virtual fwResult SetGroup3Value(uint32_t group, uint32_t value) = 0;            // 12
  virtual fwResult SetPairByIndex(uint32_t index, uintptr_t a, uintptr_t b) = 0;  // 13
  virtual fwResult SetSecondPairByIndex(uint32_t index, uintptr_t a, uintptr_t b) = 0;  // 14
};

class mwTheme final : public ITheme, public fwNamedObject {
 public:
  // The singleton, made (with its defaults) on first use; null without
  // memory.
  static mwTheme* GetInstance();
  // The singleton when it exists, without making it.
  static mwTheme* Instance();

  // No counting: the theme lives until the middleware unloads.
  fwResult AddRef() override { return FW_OK; }
  fwResult Release() override { return FW_OK; }
  void Destroy() override { delete this; }

  fwResult ResetColors() override;
  fwResult SetColorGroup(uint32_t group, const uint32_t* record) override;
  fwResult GetColorGroup(uint32_t group, uint32_t* out) override;
  fwResult SetValuePair(uint32_t group, uintptr_t a, uintptr_t b) override;
  fwResult GetValue(uint32_t group, uintptr_t reserved, uintptr_t* out) override;
  fwResult SetRectValue(uint32_t group, const fwRect* rect) override;
  fwResult SetGroup3Value(uint32_t group, uint32_t value) override;
  fwResult SetPairByIndex(uint32_t index, uintptr_t a, uintptr_t b) override;
  fwResult SetSecondPairByIndex(uint32_t index, uintptr_t a, uintptr_t b) override;

  // ------------------------------------------------- readers of the controls
  // The words of a group (null for a group above 9).
  const uint32_t* Group(uint32_t group) const;
  // One word of a group; 0 outside the group.
  uint32_t Color(uint32_t group, uint32_t word) const;
  // The message box control's hook function and context. The slot's first
  // word (SetValuePair of group 5) is taken as the hook; SetHook sets both
  // typed.
  mwMessageBoxHook HookFunction() const { return m_hookFunction; }
  uintptr_t HookContext() const { return m_hookContext; }
  void SetHook(mwMessageBoxHook hook, uintptr_t context) {
    m_hookFunction = hook;
    m_hookContext = context;
  }
  // The text input's scroll-bar width.
  uint32_t TextInputValue() const { return m_group3Value; }
  // The held rectangles of groups 5 and 2 (null when none).
  const fwRect* MessageBoxRect() const { return m_rect5; }
  const fwRect* ComboBoxRect() const { return m_rect2; }
  // The pair tables by array position (not by index): position 0 holds the
  // button's hook and its user value. False beyond the tables.
  bool FirstPair(uint32_t position, uintptr_t* a, uintptr_t* b) const;
  bool SecondPair(uint32_t position, uintptr_t* a, uintptr_t* b) const;

 private:
  mwTheme();
  ~mwTheme() override;
  static fwResult StorePair(uintptr_t* first, uintptr_t* second, uint32_t index, uintptr_t a, uintptr_t b);
  static bool ReadPair(const uintptr_t* first, const uintptr_t* second, uint32_t position, uintptr_t* a,
                       uintptr_t* b);
  // Replaces a held rectangle by a copy of `rect` (none for null); false
  // when the copy could not be made.
  static bool ReplaceRect(fwRect** held, const fwRect* rect);

  uint32_t m_words[kThemeAllWords] = {};
  mwMessageBoxHook m_hookFunction = nullptr;  // group 5 value pair
  uintptr_t m_hookContext = 0;
  uint32_t m_group3Value = 0;
  fwRect* m_rect5 = nullptr;  // owned copy
  fwRect* m_rect2 = nullptr;  // owned copy
  uintptr_t m_pairA[kThemePairEntries] = {};
  uintptr_t m_pairB[kThemePairEntries] = {};
  uintptr_t m_secondA[kThemePairEntries] = {};
  uintptr_t m_secondB[kThemePairEntries] = {};
};
