/*
 * Holds the colours and extra values that the form controls share, in one object reached through
 * g_theme. All colour groups lie end to end in one word block, and GroupStart turns a group number
 * into an offset for both setters and readers. Construction loads the built-in table; later calls
 * overwrite single groups, and ResetColors brings the whole table back. Hook, rectangles and pair
 * tables are stored beside the colours and are not touched by that reset.
 */
#include "middleware/windows/mwTheme.h"

#include <cstring>
#include <new>

#include "framework/ids/fwResultCodes.h"

namespace {

mwTheme* g_theme = nullptr;

// The built-in colours, group after group.
constexpr uint32_t kDefaults[kThemeAllWords] = {
    // 0 button
    0x000000, 0xffffff, 0xffdddd, 0xffefdd, 0xffefdd, 0xffefdd, 0xcbcbcb, 0xd6d6d6, 0xdddcdb, 0x000000,
    0xc0c0c0, 0xffdddd, 0xffefdd, 0xffefdd, 0xffefdd, 0x595959, 0x848484, 0x989898, 0xffffff, 0x2e2e2e,
    0xffdddd, 0xffefdd, 0xffefdd, 0xe1e1e1, 0x838383, 0x848484, 0x8d8d8d, 0x000000, 0x000000,
    // 1 check box
    0xffffff, 0xc65900, 0x793600, 0xffdddd, 0xffefdd, 0xc0c0c0, 0xc65900, 0x793600, 0xffdddd, 0xffefdd,
    0xc6c6c6, 0xededed, 0xffffff,
    // 2 combo box
    0x000000, 0xffffff, 0xc2b4b4, 0xc5c5c5, 0x797979, 0x000000, 0x000000, 0xc0c0c0, 0xc2b4b4, 0xc5c5c5,
    0x797979, 0x000000, 0x000000, 0xdfdfdf, 0x7d097efa,
    // 3 text input
    0x000000, 0xffffff, 0x000000, 0x7db2fdfd, 0xf5917e, 0xf5917e, 0x000000, 0x000000, 0x000000, 0x000000,
    // 4 list box (the last word has no colour of its own)
    0x000000, 0xffffff, 0x000000, 0x8a8582, 0x000000, 0xc0c0c0, 0x000000, 0xa4a4a4, 0xc0c0c0, 0xededed,
    0xffdddd, 0xffefdd, 0xffdddd, 0xaaaab0, 0x000000, 0x7d097efa, 0xaf3ac7ff, 0,
    // 5 message box
    0x000000, 0xffffff, 0xffdddd, 0x000000, 0xffdddd, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,
    // 6 radio button: one word, then three records of six
    0xffffff,
    0xc65900, 0x793600, 0xffb27b, 0xffdddd, 0xffefdd, 0xc0c0c0,
    0xc65900, 0x793600, 0xffb27b, 0xffdddd, 0xffefdd, 0xc0c0c0,
    0xc65900, 0x793600, 0xffb27b, 0xffdddd, 0xffefdd, 0xffffff,
    // 7 scroll bars: three records of seven
    0xeeeeee, 0xffb27b, 0xffb27b, 0xffdddd, 0xc65900, 0xffdddd, 0xffdddd,
    0xeeeeee, 0xffb27b, 0xffb27b, 0xffdddd, 0xc65900, 0xffdddd, 0xffdddd,
    0xeeeeee, 0xffb27b, 0xffb27b, 0xffdddd, 0xc65900, 0xffdddd, 0xffdddd,
    // 8 popup list
    0x000000, 0xededed, 0x000000, 0x000000, 0xc0c0c0, 0x000000, 0x000000, 0x808080, 0x000000, 0x404040,
    0xc0c0c0, 0x404040, 0xb0acac, 0x5b595c, 0x000000,
    // 9 label (the last word has no colour of its own)
    0x000000, 0xffdddd, 0,
};

// Where a group starts in the word block.
constexpr uint32_t GroupStart(uint32_t group) {
  // Sums the sizes of the groups before this one: group 2 starts at 29 + 13 = 42. Passing the
  // group count gives the total.
  uint32_t start = 0;
  for (uint32_t g = 0; g < group; ++g) start += kThemeGroupWords[g];
  return start;
}

constexpr uint32_t SumOfGroups() { return GroupStart(MW_THEME_GROUP_COUNT); }
// Changing a group's size without adjusting kThemeAllWords stops the build here, before offsets
// could run past the block.
static_assert(SumOfGroups() == kThemeAllWords, "the groups fill the word block");

// An index of the pair operations names this position of the arrays.
constexpr uint32_t kPairPosition[kThemePairEntries] = {0, 1, 7, 4, 8, 9, 2, 5, 6, 3};

}  // namespace

// A failed allocation leaves the pointer null, so the next call tries again.
mwTheme* mwTheme::GetInstance() {
  if (!g_theme) g_theme = new (std::nothrow) mwTheme();
  return g_theme;
}

mwTheme* mwTheme::Instance() { return g_theme; }

// The virtual call is sound here because the class is final and its members are already
// initialised.
mwTheme::mwTheme() : fwNamedObject("middleware") { ResetColors(); }

mwTheme::~mwTheme() {
  delete m_rect5;
  delete m_rect2;
  // Clearing the pointer lets a later GetInstance build a fresh theme with the default colours.
  if (g_theme == this) g_theme = nullptr;
}

fwResult mwTheme::ResetColors() {
  std::memcpy(m_words, kDefaults, sizeof m_words);
  return MW_OK;
}

// The pointer leads into the live block, so later colour changes show through it without asking
// again.
const uint32_t* mwTheme::Group(uint32_t group) const {
  return group < MW_THEME_GROUP_COUNT ? m_words + GroupStart(group) : nullptr;
}

uint32_t mwTheme::Color(uint32_t group, uint32_t word) const {
  // The group is tested first because it indexes the size table. Color(9, 2) reads word 150 + 2 =
  // 152, the last of the block.
  if (group >= MW_THEME_GROUP_COUNT || word >= kThemeGroupWords[group]) return 0;
  return m_words[GroupStart(group) + word];
}

// The record must hold as many words as the group has, 29 for the button, since the whole group is
// copied.
fwResult mwTheme::SetColorGroup(uint32_t group, const uint32_t* record) {
  if (group >= MW_THEME_GROUP_COUNT || !record) return MW_E_INVALID_PARAMETER;
  std::memcpy(m_words + GroupStart(group), record, kThemeGroupWords[group] * sizeof(uint32_t));
  return MW_OK;
}

fwResult mwTheme::GetColorGroup(uint32_t group, uint32_t* out) {
  if (group >= MW_THEME_GROUP_COUNT || !out) return MW_E_INVALID_PARAMETER;
  std::memcpy(out, m_words + GroupStart(group), kThemeGroupWords[group] * sizeof(uint32_t));
  return MW_OK;
}

// The first value is cast to a function pointer, so it must be 0 or the address of a function of
// the hook's type.
fwResult mwTheme::SetValuePair(uint32_t group, uintptr_t a, uintptr_t b) {
  if (group != MW_THEME_MESSAGE_BOX) return MW_E_INVALID_PARAMETER;
  // The slot's words: the first is the hook's address.
  SetHook(reinterpret_cast<mwMessageBoxHook>(a), b);
  return MW_OK;
}

// Hands out the context alone; the hook itself is read through HookFunction.
fwResult mwTheme::GetValue(uint32_t group, uintptr_t, uintptr_t* out) {
  if (group != MW_THEME_MESSAGE_BOX || !out) return MW_E_INVALID_PARAMETER;
  *out = m_hookContext;
  return MW_OK;
}

bool mwTheme::ReplaceRect(fwRect** held, const fwRect* rect) {
  // The old copy goes first, so a failed allocation leaves no rectangle rather than the previous
  // one. Pointers obtained from MessageBoxRect or ComboBoxRect end with the next replacement for
  // their group.
  delete *held;
  *held = nullptr;
  if (!rect) return true;
  *held = new (std::nothrow) fwRect(*rect);
  return *held != nullptr;
}

fwResult mwTheme::SetRectValue(uint32_t group, const fwRect* rect) {
  // Both groups drop the held copy for a null rectangle (copying from null
  // would read nothing valid).
  bool ok = true;
  if (group == MW_THEME_COMBO_BOX) ok = ReplaceRect(&m_rect2, rect);
  else if (group == MW_THEME_MESSAGE_BOX) ok = ReplaceRect(&m_rect5, rect);
  // Groups without a rectangle change nothing and still answer MW_OK.
  return ok ? MW_OK : MW_FAIL;
}

fwResult mwTheme::SetGroup3Value(uint32_t group, uint32_t value) {
  if (group != MW_THEME_TEXT_INPUT) return MW_E_INVALID_PARAMETER;
  m_group3Value = value;
  return MW_OK;
}

// Callers number the pairs differently from the arrays: index 2 is stored at position 7 and index
// 9 at position 3. The ten positions are all different, so no index overwrites another's pair.
fwResult mwTheme::StorePair(uintptr_t* first, uintptr_t* second, uint32_t index, uintptr_t a, uintptr_t b) {
  if (index >= kThemePairEntries) return MW_E_INVALID_PARAMETER;
  first[kPairPosition[index]] = a;
  second[kPairPosition[index]] = b;
  return MW_OK;
}

// Takes the array position directly, without the index mapping, so a pair set with index 2 is read
// at 7. Either output may be null when one half is enough; on false both stay as they were.
bool mwTheme::ReadPair(const uintptr_t* first, const uintptr_t* second, uint32_t position, uintptr_t* a,
                       uintptr_t* b) {
  if (position >= kThemePairEntries) return false;
  if (a) *a = first[position];
  if (b) *b = second[position];
  return true;
}

fwResult mwTheme::SetPairByIndex(uint32_t index, uintptr_t a, uintptr_t b) {
  return StorePair(m_pairA, m_pairB, index, a, b);
}

fwResult mwTheme::SetSecondPairByIndex(uint32_t index, uintptr_t a, uintptr_t b) {
  return StorePair(m_secondA, m_secondB, index, a, b);
}

bool mwTheme::FirstPair(uint32_t position, uintptr_t* a, uintptr_t* b) const {
  return ReadPair(m_pairA, m_pairB, position, a, b);
}

bool mwTheme::SecondPair(uint32_t position, uintptr_t* a, uintptr_t* b) const {
  return ReadPair(m_secondA, m_secondB, position, a, b);
}
