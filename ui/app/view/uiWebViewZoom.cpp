// The view controller's zoom, page layout, page meta, history zoom, view
// rectangle, viewport attachment and element geometry.
#include <algorithm>
#include <climits>
#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwWString.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"
#include "ui/app/view/uiWebViewText.h"

namespace {

// The core's codes of the layout modes 0-3.
constexpr int32_t kLayoutCode[4] = {6, 7, 8, 9};

// (size × 100 × 128 ÷ zoom + 64) ÷ 128 in signed 64-bit arithmetic; the
// size unchanged for a zoom of 0.
int32_t ScaleByZoom(int32_t size, int32_t zoom) {
  // The early return also keeps a zoom of 0 out of the division below.
  if (zoom == 0) return size;
  // The factor 128 keeps seven fraction bits through the integer division, and adding 64, half of
  // 128, rounds the result to nearest. A size of 1000 at zoom 150 gives 12800000 / 150 = 85333,
  // plus 64 is 85397, and dividing by 128 gives 667. The product is 64-bit because size × 12800
  // overflows 32 bits for sizes above about 167000.
  int64_t v = (int64_t(size) * 100 * 128 / zoom + 64) / 128;
  return int32_t(v);
}

// The decimal value of a text of digits, saturated at INT32_MAX; 0 for a
// text that holds anything else.
int32_t ParseMetaNumber(const char16_t* text, int32_t length) {
  // A null or empty text counts as 0, the same answer as for a text that is not a number.
  if (!text || length <= 0) return 0;
  int64_t value = 0;
  for (int32_t i = 0; i < length; ++i) {
    // A sign, a space or a decimal point also makes the whole text 0; digits read before it are
    // not kept.
    if (text[i] < u'0' || text[i] > u'9') return 0;
    value = value * 10 + (text[i] - u'0');
    // Saturating inside the loop, not after it, keeps the next step at no more than INT32_MAX × 10
    // + 9, so a digit string of any length cannot overflow the 64-bit value.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return int32_t(value);
}

// Compares counted UTF-16 units with a terminated ASCII text. Only A-Z is folded, on both sides,
// so the result does not depend on the locale, and the lengths must match exactly: a prefix is not
// a match.
bool SameNoCase(const char16_t* text, int32_t length, const char* ascii) {
  int32_t n = int32_t(std::strlen(ascii));
  if (length != n) return false;
  for (int32_t i = 0; i < n; ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    char a = ascii[i];
    if (a >= 'A' && a <= 'Z') a = char(a + 32);
    // The cast through uint8_t stops a negative char from being sign-extended into a different
    // UTF-16 unit.
    if (c != char16_t(uint8_t(a))) return false;
  }
  return true;
}

// A two-pass read into a growing engine-heap buffer of UTF-16 units; false
// when the core gives no text or the buffer cannot grow (`failed` set).
template <class Get>
bool ReadInto(Get get, char16_t** buffer, int32_t* capacity, int32_t* length, bool* failed) {
  // The first pass, with a null buffer, only asks for the size. That size counts the terminator: a
  // text of 5 units is handled as needed = 6, and needed = 1 is an empty text, which succeeds with
  // a length of 0.
  int32_t needed = 0;
  if (fw_Failed(get(static_cast<char16_t*>(nullptr), &needed)) || needed < 1) return false;
  if (needed > *capacity) {
    // The old contents are not copied over, because the second pass fills the buffer from its
    // start.
    auto* bigger = static_cast<char16_t*>(fw_Alloc(size_t(needed) * sizeof(char16_t)));
    if (!bigger) {
      *failed = true;
      // The old buffer and its capacity are left as they were, so the caller still owns a valid
      // pointer to free.
      return false;
    }
    // The old buffer is given up only once the new one exists. The caller's pointer changes here,
    // so it must not keep a copy of the old one across calls.
    fw_Free(*buffer);
    *buffer = bigger;
    *capacity = needed;
  }
  // The second pass is told the full capacity, which can be larger than needed when the buffer was
  // grown for an earlier, longer text.
  int32_t n = *capacity;
  if (fw_Failed(get(*buffer, &n))) return false;
  (*buffer)[needed - 1] = 0;
  // The length ends at the first zero unit, so a text the core ended early does not bring in
  // leftovers from an earlier read of the same buffer.
  int32_t units = 0;
  while (units < needed - 1 && (*buffer)[units]) ++units;
  *length = units;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- zoom

int uiWebView::GetZoomPercent(int32_t* out) {
  // Without a core view the scale stays 1, so callers get 100 percent instead of an error.
  float scale = 1.0f;
  if (m_coreView) m_coreView->GetScale(&scale);
  const float p = scale * 100.0f;
  // The cast below truncates toward zero, so half is added away from zero first. A scale that
  // comes out as 28.999998 percent becomes 29 and not 28.
  const double rounded = p > 0.0f ? double(p) + 0.5 : double(p) - 0.5;
  if (out) *out = int32_t(rounded);
  return 1;
}

// Takes percent and hands the core a factor, so 150 becomes 1.5. False means there is no core view
// or the core refused the scale.
bool uiWebView::SetScale(int32_t percent) {
  return m_coreView && !fw_Failed(m_coreView->SetScale(float(percent) * 0.01f));
}

// Sets the scale and then brings everything that depends on it into line. The scale must be set
// first, because ApplySettings reads the zoom back from the core to size the layout. The result is
// 4 for a percentage below 1, with nothing changed, and 1 otherwise, even if the core refused the
// scale.
int uiWebView::SetZoomPercent(int32_t percent) {
  if (percent < 1) return 4;
  SetScale(percent);
  // While the main frame loads, the zoom is stored in the current history entry only if a history
  // zoom is pending; that request is used up by the first call.
  if (!m_mainFrameLoading || m_historyZoomPending) {
    SetHistoryZoom(percent);
    m_historyZoomPending = 0;
  }
  ApplySettings();
  RefreshFrame();
  // During a main frame load the viewport's surface keeps its size.
  if (!m_mainFrameLoading && m_viewport) m_viewport->UpdateSurfaceSize();
  return 1;
}

int32_t uiWebView::GetMaxZoomPercent() { return ui_GetSettingInt(KEY_ZOOM_IN_MAX_RATE); }

int32_t uiWebView::GetMinZoomPercent() {
  const int32_t minimum = ui_GetSettingInt(KEY_ZOOM_OUT_MIN_RATE);
  // A page can raise the lower limit through its meta zoom but never lower it below the setting;
  // -1 means that the page gave none.
  return (m_metaZoom != -1 && m_metaZoom > minimum) ? m_metaZoom : minimum;
}

int32_t uiWebView::GetFixedZoomPercent() {
  return ui_GetSettingInt(GetViewportMode() == 3 ? KEY_ZOOM_IN_FIX_RATE_OSR : KEY_ZOOM_IN_FIX_RATE);
}

// Gives the zoom at which the document's width fills the view, held between the minimum and the
// fixed zoom. The result is -1 while the document has no width, which callers must tell apart from
// a percentage.
int32_t uiWebView::GetFitWidthPercent() {
  int32_t docWidth = 0, docHeight = 0;
  GetDocumentSize(&docWidth, &docHeight);
  if (docWidth == 0) return -1;
  const int32_t fixed = GetFixedZoomPercent();
  int32_t fit = fixed;
  // Layout mode 3 does not measure the document: it starts from its own fixed zoom, and only the
  // minimum below can still change that.
  if (GetViewportMode() != 3) {
    int32_t zoom = 100;
    GetZoomPercent(&zoom);
    // The current zoom is a factor here because the document's width is taken as measured at that
    // zoom. A view 480 wide with a document 960 wide at zoom 100 gives 6400, plus 64 is 6464, and
    // dividing by 128 gives 50.
    fit = int32_t((int64_t(m_width) * zoom * 128 / docWidth + 64) / 128);
  }
  const int32_t minimum = GetMinZoomPercent();
  if (fit > fixed) fit = fixed;
  // The minimum is applied last, so it wins if it is greater than the fixed zoom.
  if (fit < minimum) fit = minimum;
  return fit;
}

// Reads the mode back from the core and undoes the kLayoutCode mapping. Missing settings or a
// failed read count as mode 1, while a code other than 7, 8 or 9 counts as mode 0.
int32_t uiWebView::GetViewportMode() {
  IEngineSettings* settings = Settings();
  if (!settings) return 1;
  int32_t code = 7;
  fwResult r = settings->GetInt(CORE_SETTING_LAYOUT_MODE, &code);
  settings->Release();
  if (fw_Failed(r)) return 1;
  return code == 7 ? 1 : code == 8 ? 2 : code == 9 ? 3 : 0;
}

// ------------------------------------------------------------- layout

void uiWebView::ApplySettings() {
  int32_t mode = ui_GetSettingInt(KEY_MOBILE_LAYOUT_ALGORITHM);
  int32_t width = ui_GetSettingInt(KEY_FIXED_LAYOUT_WIDTH);
  int32_t height = ui_GetSettingInt(KEY_FIXED_LAYOUT_HEIGHT);
  const bool wrapping = (ui_GetSettingInt(KEY_TEXT_WRAPPING) & 0xFF) != 0;
  int32_t inlineWidth = ui_GetSettingInt(KEY_INLINE_FITTING_LAYOUT_WIDTH);
  const int32_t osrWidth = ui_GetSettingInt(KEY_OSR_LAYOUT_WIDTH);
  // Standard content overrides the configured mode: text wrapping chooses between 2 and 1, so
  // modes 0 and 3 are ruled out. Its width and height replace the configured ones unless they are
  // -1; 0 is a real override that falls through to the client size below.
  if (m_standardContent) {
    mode = wrapping ? 2 : 1;
    if (m_contentWidth != -1) width = m_contentWidth;
    if (m_contentHeight != -1) height = m_contentHeight;
  }
  // The mode indexes the four entries of kLayoutCode further down, so a value outside 0-3 must be
  // replaced before that.
  if (mode < 0 || mode > 3) mode = 0;
  if (mode == 3) width = osrWidth;
  if (width < 1) width = fw_SystemValue(SYSVAL_CLIENT_WIDTH);
  if (height < 1) height = fw_SystemValue(SYSVAL_CLIENT_HEIGHT);
  // This fallback takes the view width as it is now. SetRect does not call ApplySettings, so a new
  // width reaches the core's inline width only with the next call of this method.
  if (inlineWidth < 1) inlineWidth = m_width;
  int32_t zoom = 100;
  GetZoomPercent(&zoom);
  if (zoom != 100) {
    // The layout width shrinks as the zoom grows: 800 at zoom 200 becomes 400. Mode 3 scales the
    // layout width and mode 2 the inline width, while modes 0 and 1 pass both on unscaled.
    if (mode == 3) width = ScaleByZoom(width, zoom);
    if (mode == 2) inlineWidth = ScaleByZoom(inlineWidth, zoom);
  }
  IEngineSettings* settings = Settings();
  if (!settings) return;
  settings->SetInt(CORE_SETTING_LAYOUT_MODE, kLayoutCode[mode], 1);
  settings->SetInt2(4, inlineWidth, 1);
  settings->SetSize(CORE_SETTING_LAYOUT_SIZE, width, height, 1);
  settings->Release();
}

// Gives the core its starting settings and clears what the last page asked for. Returns 0, with no
// member changed, when the core has no settings object.
int uiWebView::InitCoreSettings() {
  IEngineSettings* settings = Settings();
  if (!settings) return 0;
  settings->SetInt2(CORE_SETTING_FONT_HEIGHT, ui_GetSettingInt(KEY_DEFAULT_FONT_HEIGHT), 0);
  const int32_t buffering = ui_GetSettingInt(KEY_DOUBLE_BUFFERING);
  settings->SetInt(2, buffering == 0 ? 3 : buffering == 1 ? 4 : 5, 0);
  // The screen value follows the shell's pointer mode (initial 2).
  int32_t shellMode = 2;
  if (ISystem* system = fw_GetSystem()) {
    void* shell = nullptr;
    if (!fw_Failed(system->GetShell(&shell)) && shell) {
      static_cast<mwEventManager*>(shell)->GetPointerMode(&shellMode);
      static_cast<mwEventManager*>(shell)->Release();
    }
  }
  // If the shell cannot be reached, shellMode is still 2 and the value is 3; only pointer mode 1
  // gives 0.
  settings->SetInt2(5, shellMode == 1 ? 0 : 3, 1);
  const uint8_t smartFrame = uint8_t(ui_GetSettingInt(KEY_SMART_FRAME) & 0xFF);
  settings->SetBool(1, smartFrame, 0);
  settings->SetBool(2, smartFrame, 0);
  settings->SetInt2(6, ui_GetSettingInt(KEY_INPUTMODE), 0);
  settings->Release();
  // These members must be reset before ApplySettings, which reads them; otherwise an earlier
  // page's standard content would still decide the mode and size.
  m_contentWidth = m_contentHeight = -1;
  m_metaZoom = -1;
  m_standardContent = 0;
  ApplySettings();
  return 1;
}

void uiWebView::ResetLayoutOptions() {
  if (IEngineSettings* settings = Settings()) {
    settings->SetInt(2, 1, 1);
    settings->SetInt(3, 1, 1);
    settings->Release();
  }
}

int uiWebView::SetScreenOption(int32_t value) {
  IEngineSettings* settings = Settings();
  if (!settings) return 2;
  settings->SetInt(5, value, 1);
  settings->Release();
  return 1;
}

int uiWebView::GetScreenOption(int32_t* out) {
  if (!out) return 2;
  IEngineSettings* settings = Settings();
  if (!settings) return 2;
  settings->GetInt(5, out);
  settings->Release();
  return 1;
}

// ------------------------------------------------------- history zoom

int32_t uiWebView::GetHistoryZoom() {
  IEngineHistory* history = nullptr;
  if (!m_coreView || fw_Failed(m_coreView->GetHistory(&history)) || !history) return -1;
  IEngineHistoryEntry* entry = nullptr;
  int32_t zoom = -1;
  if (!fw_Failed(history->GetCurrentEntry(&entry)) && entry) {
    int32_t value = CORE_HISTORY_ZOOM;
    if (!fw_Failed(entry->GetZoom(&value))) zoom = value;
    entry->Release();
  }
  history->Release();
  return zoom;
}

// Stores the zoom in the current history entry only. The result is 0 when there is no such entry
// or it refuses the value; SetZoomPercent goes on regardless.
int uiWebView::SetHistoryZoom(int32_t percent) {
  IEngineHistory* history = nullptr;
  if (!m_coreView || fw_Failed(m_coreView->GetHistory(&history)) || !history) return 0;
  IEngineHistoryEntry* entry = nullptr;
  int result = 0;
  if (!fw_Failed(history->GetCurrentEntry(&entry)) && entry) {
    result = fw_Failed(entry->SetZoom(percent)) ? 0 : 1;
    entry->Release();
  }
  history->Release();
  return result;
}

// ----------------------------------------------------- rectangle, viewport

int uiWebView::SetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (m_coreWindow) {
    // The core window is placed at 0, 0 and takes only the size, while the overlay below gets the
    // full x and y.
    m_coreWindow->MoveWindow(0, 0, width, height, 1);
    m_coreWindow->SetContentSize(width, height);
  }
  m_x = x;
  m_y = y;
  m_width = width;
  m_height = height;
  if (m_viewport) {
    // A snapshot taken for the old rectangle must not outlive the change of size.
    m_viewport->ClearSnapshot();
    if (mwWindow* overlay = m_viewport->Overlay()) {
      overlay->MoveWindow(x, y, width, height, 0);
      overlay->SetContentSize(width, height);
    }
  }
  return 1;
}

// Makes the viewport and this controller point at each other; null only detaches. Attaching the
// same viewport again skips the detaching but repeats the set-up.
int uiWebView::AttachViewport(uiViewport* viewport) {
  if (m_viewport && m_viewport != viewport) {
    // The core lets go of the old surface before the link to its viewport is lost.
    if (m_coreView) m_coreView->DropSurface();
    // The old viewport may already belong to another controller, and that link must stay.
    if (m_viewport->Controller() == this) m_viewport->SetController(nullptr);
  }
  m_viewport = viewport;
  if (!viewport) return 1;
  viewport->SetController(this);
  // The size is updated before the surface is handed to the core below, so the core gets the
  // surface as it stands after the update.
  viewport->UpdateSurfaceSize();
  viewport->ClearSnapshot();
  if (m_coreView && viewport->Surface()) m_coreView->SetSurface(viewport->Surface());
  return 1;
}

// ---------------------------------------------------------- page meta

fwResult uiWebView::OnDocumentLoaded(IEngineView*, IEngineFrame* frame) {
  // A subframe is turned away before any member is touched, so it cannot undo the main page's
  // layout and zoom.
  if (!frame || !IsMainFrame(frame)) return UI_CORE_NOT_MAIN_FRAME;
  IEnginePage* page = nullptr;
  if (fw_Failed(frame->GetPage(&page)) || !page) return UI_CORE_NOT_MAIN_FRAME;
  IEngineMetaList* list = nullptr;
  fwResult r = page->GetMetaList(&list);
  page->Release();
  if (fw_Failed(r) || !list) return UI_CORE_NOT_MAIN_FRAME;

  // The previous page's wishes are dropped before the new list is read. The reset of m_metaZoom
  // also matters to ApplyPageMeta, whose lower limit would otherwise include the old page's zoom.
  m_standardContent = 0;
  m_contentWidth = m_contentHeight = -1;
  m_metaZoom = -1;
  ResetLayoutOptions();

  IEngineHistoryEntry* entry = nullptr;
  IEngineHistory* history = nullptr;
  if (m_coreView && !fw_Failed(m_coreView->GetHistory(&history)) && history) {
    if (fw_Failed(history->GetCurrentEntry(&entry))) entry = nullptr;
    history->Release();
  }

  int32_t count = 0;
  int32_t loadType = CORE_LOAD_NORMAL;
  frame->GetLoadType(&loadType);
  // Only a page without any meta entries, loaded with type 1 or 2, takes its wishes from the
  // history entry; a page that brings its own entries is read as it is.
  if (!fw_Failed(list->GetCount(&count)) && count == 0 && (loadType == 1 || loadType == 2) && entry) {
    int32_t kind = CORE_HISTORY_CONTENT_KIND, metaZoom = CORE_HISTORY_META_ZOOM;
    entry->GetContentKind(&kind);
    entry->GetMetaZoom(&metaZoom);
    if (kind == 7 || metaZoom > 0) {
      fwComponentManager* cm = fwComponentManager::GetInstance();
      IBase* object = nullptr;
      if (cm && !fw_Failed(cm->CreateInstance(CORE_CLSID_META_LIST, &object)) && object) {
        // The stored values are turned back into meta entries so that ApplyPageMeta treats them
        // like those of a page, with the same limits.
        auto* rebuilt = static_cast<IEngineMetaList*>(object);
        if (kind == 7) rebuilt->Add(u"x-marlune-content", u"standard");
        if (metaZoom > 0) {
          fwWString value;
          value.FromInt(metaZoom);
          rebuilt->Add(u"x-marlune-zoom", value.GetBuffer());
        }
        // The rebuilt list takes over the place of the page's list, so the one release after
        // ApplyPageMeta is right for both. If it cannot be created, the empty list goes through
        // and changes nothing.
        list->Release();
        list = rebuilt;
      }
    }
  }
  ApplyPageMeta(list);
  list->Release();
  if (entry) {
    // What was found is kept in the history entry, from which a later load without meta entries
    // can restore it. Values that were not found are not written, so older ones in the entry stay.
    if (m_standardContent) entry->SetContentKind(7);
    if (m_metaZoom > 0) entry->SetMetaZoom(m_metaZoom);
    entry->Release();
  }
  ApplySettings();
  return UI_CORE_NOTICE_OK;
}

void uiWebView::ApplyPageMeta(IEngineMetaList* list) {
  int32_t count = 0;
  if (!list || fw_Failed(list->GetCount(&count))) return;
  // The limits are read once, before the loop. A zoom entry therefore does not raise the minimum
  // for a later one in the same list, and the last entry wins.
  const int32_t maximum = GetMaxZoomPercent();
  const int32_t minimum = GetMinZoomPercent();
  int32_t nameCapacity = 21, valueCapacity = 31;
  auto* name = static_cast<char16_t*>(fw_Alloc(size_t(nameCapacity) * sizeof(char16_t)));
  auto* value = static_cast<char16_t*>(fw_Alloc(size_t(valueCapacity) * sizeof(char16_t)));
  bool failed = !name || !value;
  // An entry that cannot be read is skipped, but a failed allocation ends the loop; what was
  // applied up to then stays.
  for (int32_t i = 0; i < count && !failed; ++i) {
    int32_t nameLength = 0, valueLength = 0;
    if (!ReadInto([&](char16_t* b, int32_t* n) { return list->GetName(i, b, n); }, &name, &nameCapacity,
                  &nameLength, &failed))
      continue;
    if (!ReadInto([&](char16_t* b, int32_t* n) { return list->GetValue(i, b, n); }, &value, &valueCapacity,
                  &valueLength, &failed))
      continue;
    if (SameNoCase(name, nameLength, "x-marlune-content")) {
      if (SameNoCase(value, valueLength, "standard")) {
        m_standardContent = 1;
        // 0 differs from -1 here: ApplySettings takes it as an override and replaces it with the
        // client size, so the configured fixed layout size is passed over.
        m_contentWidth = m_contentHeight = 0;
      }
    } else if (SameNoCase(name, nameLength, "x-marlune-zoom")) {
      // A value that is not a number parses as 0 and ends at the minimum. With limits of 25 and
      // 400, "abc" gives 25 and "1000" gives 400.
      int32_t zoom = ParseMetaNumber(value, valueLength);
      if (zoom < minimum) zoom = minimum;
      if (zoom > maximum) zoom = maximum;
      m_metaZoom = zoom;
    }
  }
  fw_Free(name);
  fw_Free(value);
}

// ------------------------------------------------------------ geometry

namespace {

// The caller owns the returned interface and must release it.
IEngineNodes* NodesOf(IEngineView* view) {
  void* out = nullptr;
  if (!view || fw_Failed(fw_QueryInterface(view, CORE_IID_NODES, &out)) || !out) return nullptr;
  return static_cast<IEngineNodes*>(out);
}

IEngineGeometry* GeometryOf(uintptr_t element) {
  auto* object = reinterpret_cast<IBase*>(element);
  void* out = nullptr;
  if (!object || fw_Failed(fw_QueryInterface(object, CORE_IID_GEOMETRY, &out)) || !out) return nullptr;
  return static_cast<IEngineGeometry*>(out);
}

}  // namespace

// Finds the nearest block around a point by walking from the node there up through its parents.
// The result is the union of the rectangles met on the way, so a child that sticks out widens it:
// a child of (10, 10, 60, 30) in a block of (0, 0, 50, 40) gives (0, 0, 60, 40). Returns 2, with
// the outputs untouched, if no block is reached.
int uiWebView::GetBlockRectAt(int32_t x, int32_t y, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  IEngineNodes* nodes = NodesOf(m_coreView);
  if (!nodes) return 2;
  IBase* node = nullptr;
  if (fw_Failed(nodes->GetNodeAt(x, y, &node)) || !node) {
    nodes->Release();
    return 2;
  }
  bool have = false, found = false;
  fwRect all;
  while (node) {
    int32_t kind = 0;
    nodes->GetNodeKind(node, &kind);
    // Nodes of kind 3 are passed through: they add no rectangle and cannot end the walk.
    if (kind != 3) {
      uint8_t block = 0;
      fwRect rect;
      nodes->IsBlock(node, &block);
      if (!fw_Failed(nodes->GetNodeRect(node, &rect))) {
        if (!have) all = rect;
        else all = fwRect(std::min(all.left, rect.left), std::min(all.top, rect.top), std::max(all.right, rect.right),
                          std::max(all.bottom, rect.bottom));
        have = true;
      }
      if (kind == 1 && block) {
        found = true;
        node->Release();
        break;
      }
    }
    IBase* parent = nullptr;
    // The parent is fetched before the node is released, since the call needs the node alive. A
    // failed call ends the walk like the top of the tree does.
    if (fw_Failed(nodes->GetParentNode(node, &parent))) parent = nullptr;
    node->Release();
    node = parent;
  }
  nodes->Release();
  if (!found || !have) return 2;
  if (left) *left = all.left;
  if (top) *top = all.top;
  if (right) *right = all.right;
  if (bottom) *bottom = all.bottom;
  return 1;
}

// The element is an object pointer carried as an integer; 0 for it, or an object without the
// geometry interface, gives 0.
int uiWebView::GetElementPoint(uintptr_t element, const fwPoint* point, fwRect* out) {
  if (!out || !point) return 0;
  IEngineGeometry* geometry = GeometryOf(element);
  if (!geometry) return 0;
  fwResult r = geometry->GetPointRect(point, out);
  geometry->Release();
  return fw_Failed(r) ? 0 : 1;
}

int uiWebView::GetElementRect(uintptr_t element, fwRect* out) {
  if (!out) return 0;
  IEngineGeometry* geometry = GeometryOf(element);
  if (!geometry) return 0;
  fwResult r = geometry->GetRect(1, out);
  geometry->Release();
  return fw_Failed(r) ? 0 : 1;
}

int uiWebView::GetElementPartRect(uintptr_t element, int32_t index, fwRect* out) {
  if (!out) return 0;
  IEngineGeometry* geometry = GeometryOf(element);
  if (!geometry) return 0;
  fwResult r = geometry->GetPartRect(index, out);
  geometry->Release();
  return fw_Failed(r) ? 0 : 1;
}

// The answer stays 1 for an element that is not a field, so only a field can change it. The
// coordinates are passed by address, so the field may change the caller's values.
uint8_t uiWebView::HitTestField(uintptr_t element, int32_t& x, int32_t& y) {
  auto* object = reinterpret_cast<IBase*>(element);
  void* out = nullptr;
  if (!object || fw_Failed(fw_QueryInterface(object, CORE_IID_FIELD_SELECT, &out)) || !out) return 1;
  auto* field = static_cast<IEngineField*>(out);
  uint8_t answer = 1;
  field->HitTest(&x, &y, &answer);
  field->Release();
  return answer;
}
