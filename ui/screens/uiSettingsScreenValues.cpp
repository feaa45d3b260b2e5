// The settings screen's stored values: loading them into the controls,
// comparing, saving and restoring defaults (see uiSettingsScreen.h). Every
// read starts from a cleared value, so a key that cannot be read counts as
// 0 or the empty text.
#include "ui/screens/uiSettingsScreen.h"

#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwText.h"
#include "framework/engine/nwICache.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiGestureTable.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiStaticText.h"

namespace {

constexpr int32_t kFontPercents[5] = {40, 80, 100, 130, 160};
constexpr int32_t kNormalOption = 2;
// KEY_MOBILE_LAYOUT_ALGORITHM: the column view that wrapping does not touch,
// and the two layouts that follow wrapping.
constexpr int32_t kLayoutColumn = 3;
constexpr int32_t kLayoutWrapped = 2;
constexpr int32_t kLayoutUnwrapped = 1;
constexpr const char* kBlank = "about:blank";

// The stored keys of the on/off rows, in CheckRow order (Load Image shows
// the opposite of KEY_TEXT_MODE).
constexpr uint32_t kRowKeys[uiSettingsScreen::kCheckRows] = {
    KEY_TEXT_MODE, KEY_JAVA_SCRIPT, KEY_HANDHELD_MEDIA, KEY_XML_STYLESHEET,
    KEY_FLASH,     KEY_TEXT_WRAPPING, KEY_AUTO_FIT_TO_SCREEN, KEY_BLOCK_POPUP};

uiWebView* ActiveController() {
  uiBrowser* active = ui_ActiveBrowser();
  return active ? active->Controller() : nullptr;
}

int32_t ReadInt(uint32_t key, uiWebView* controller = nullptr) {
  int32_t value = 0;
  uint32_t size = sizeof value;
  if (uiSettings* settings = uiSettings::GetInstance()) {
    settings->Access(controller, UI_SETTING_READ, key, &value, &size, 0);
  }
  return value;
}

bool ReadBool(uint32_t key) { return (ReadInt(key) & 0xff) != 0; }

void WriteInt(uint32_t key, int32_t value, uiWebView* controller = nullptr) {
  uint32_t size = sizeof value;
  if (uiSettings* settings = uiSettings::GetInstance()) {
    settings->Access(controller, UI_SETTING_WRITE, key, &value, &size, 0);
  }
}

void WriteDefault(uint32_t key, uiWebView* controller = nullptr) {
  if (uiSettings* settings = uiSettings::GetInstance()) {
    settings->Access(controller, UI_SETTING_WRITE, key, nullptr, nullptr, 1);
  }
}

// Calls `step` with the controller of every open browser view (the main
// frame's window list); without a view, once with none, so that the stored
// value is still written.
template <class Step>
void ForEveryView(Step step) {
  uiMainFrame* frame = uiMainFrame::Current();
  bool any = false;
  for (uint32_t i = 0; frame && i < frame->WindowCount(); ++i) {
    uiBrowser* view = frame->WindowAt(i);
    if (!view) continue;
    any = true;
    step(view, view->Controller());
  }
  if (!any) step(nullptr, nullptr);
}

// The layout that follows wrapping, unless the column view is chosen.
void FollowWrapping(bool wrapping) {
  if (ReadInt(KEY_MOBILE_LAYOUT_ALGORITHM) == kLayoutColumn) return;
  WriteInt(KEY_MOBILE_LAYOUT_ALGORITHM, wrapping ? kLayoutWrapped : kLayoutUnwrapped);
}

// The network takes the stored cookie choice at once.
void ApplyCookieSetting() {
  if (auto* cache = static_cast<ICache*>(fw_GetNetworkService())) {
    cache->SetCookieEnabled(ReadBool(KEY_ALLOW_COOKIE) ? 1 : 0);
  }
}

bool RowOn(uiStaticText* row) { return row && row->IsToggled(); }

}  // namespace

void uiSettingsScreen::ReapplyViews() {
  uiMainFrame* frame = uiMainFrame::Current();
  for (uint32_t i = 0; frame && i < frame->WindowCount(); ++i) {
    uiBrowser* view = frame->WindowAt(i);
    if (!view) continue;
    if (uiWebView* controller = view->Controller()) controller->ClearPageMetaFlags();
    view->ApplyEngineSettings();
  }
}

int32_t uiSettingsScreen::FontOption(int32_t value) {
  for (int32_t i = 0; i < 5; ++i) {
    if (value == i || value == kFontPercents[i]) return i;
  }
  return kNormalOption;
}

int32_t uiSettingsScreen::FontPercent(int32_t value) { return kFontPercents[FontOption(value)]; }

void uiSettingsScreen::SelectFont(int32_t value) {
  if (m_fontChoice) m_fontChoice->SelectItem(FontOption(value));
  m_loadedFontPercent = FontPercent(value);
}

fwString uiSettingsScreen::UrlText() {
  char buffer[kUrlMax + 1] = {};
  if (m_urlField) m_urlField->GetText(buffer, sizeof buffer);
  return fwString(buffer);
}

fwString uiSettingsScreen::StoredHomeUrl() {
  char buffer[kUrlMax + 1] = {};
  uint32_t size = kUrlMax;
  if (uiSettings* settings = uiSettings::GetInstance()) {
    settings->Access(nullptr, UI_SETTING_READ, KEY_HOME_URL, buffer, &size, 0);
  }
  buffer[kUrlMax] = 0;
  return fwString(buffer);
}

// ------------------------------------------------------------ loading

void uiSettingsScreen::LoadValues(uint32_t mask) {
  if (mask & kGroupHomePage) {
    m_startWith = ReadInt(KEY_START_WITH);
    if (m_startWith >= 0 && m_homeChoice) m_homeChoice->SelectItem(m_startWith);
    if (m_urlField) m_urlField->SetText(StoredHomeUrl().GetString());
    ApplyHomePageChoice();
  }
  if (mask & kGroupOthers) {
    SelectFont(ReadInt(KEY_FONT_ZOOM_LEVEL, ActiveController()));
    m_loadedSearch = ReadInt(KEY_WEB_SEARCH_ENGINE);
    if (m_loadedSearch >= 0 && m_searchChoice) m_searchChoice->SelectItem(m_loadedSearch);
    for (int i = 0; i < kCheckRows; ++i) {
      if (!m_rows[i]) continue;
      const bool on = ReadBool(kRowKeys[i]);
      m_rows[i]->toggled = (i == kLoadImage ? !on : on) ? 1 : 0;
      m_rows[i]->Redraw();
    }
  }
}

// ------------------------------------------------------------ changes

bool uiSettingsScreen::HasChanges() {
  if (m_searchChoice && m_searchChoice->Current() != m_loadedSearch) return true;
  if (m_fontChoice && FontPercent(m_fontChoice->Current()) != m_loadedFontPercent) return true;
  if (ReadInt(KEY_START_WITH) != m_startWith) return true;
  if (RowOn(m_rows[kLoadImage]) == ReadBool(KEY_TEXT_MODE)) return true;
  for (int row : {kJavaScript, kHandheldMedia, kXmlStylesheet, kFlash, kTextWrapping, kBlockPopups}) {
    if (RowOn(m_rows[row]) != ReadBool(kRowKeys[row])) return true;
  }
  // Under "MRL Home" and "Last Page" the field shows what the choice
  // stands for, not the stored address: the choice itself is compared
  // above, so an untouched screen reports no change.
  const int32_t choice = m_homeChoice ? m_homeChoice->Current() : kMrlHome;
  if (choice != kMrlHome && choice != kLastPage) {
    // "about:blank" counts as the empty text on both sides: the field shows
    // the stored "about:blank" as it is.
    fwString stored = StoredHomeUrl();
    if (std::strcmp(stored.GetString(), kBlank) == 0) stored.Empty();
    fwString shown = UrlText();
    if (std::strcmp(shown.GetString(), kBlank) == 0) shown.Empty();
    if (stored.GetLength() != shown.GetLength() || std::strcmp(stored.GetString(), shown.GetString()) != 0) {
      return true;
    }
  }
  return RowOn(m_rows[kAutoFit]) != ReadBool(KEY_AUTO_FIT_TO_SCREEN);
}

// ------------------------------------------------------------ saving

bool uiSettingsScreen::SaveValues() {
  // Every value below reaches the settings file in one write, before the
  // notice's time is up.
  mwSettingsSaveHold hold;
  // 1, 2: the search engine, and the font size through the active view,
  // which applies the zoom.
  WriteInt(KEY_WEB_SEARCH_ENGINE, m_searchChoice ? m_searchChoice->Current() : 0);
  WriteInt(KEY_FONT_ZOOM_LEVEL, FontPercent(m_fontChoice ? m_fontChoice->Current() : kNormalOption),
           ActiveController());
  // 3, 4: images through every view, pop-ups.
  const int32_t textMode = RowOn(m_rows[kLoadImage]) ? 0 : 1;
  ForEveryView([&](uiBrowser*, uiWebView* controller) { WriteInt(KEY_TEXT_MODE, textMode, controller); });
  WriteInt(KEY_BLOCK_POPUP, RowOn(m_rows[kBlockPopups]));
  // 5, 6: the home page; "Use Current" and "Use Favorites" keep the URL
  // they showed.
  int32_t startWith = m_homeChoice ? m_homeChoice->Current() : 0;
  if (startWith == kUseCurrent || startWith == kUseFavorites) startWith = kAssignNew;
  WriteInt(KEY_START_WITH, startWith);
  fwString url = UrlText();
  if (url.GetLength() == 0) {
    url = kBlank;
  } else if (!std::strstr(url.GetString(), "://") && fw_StrICmp(url.GetString(), kBlank) != 0) {
    fwString prefixed("http://");
    prefixed.Append(url);
    url = prefixed;
  }
  const char* text = url.GetString();
  uint32_t size = uint32_t(url.GetLength() + 1);
  if (uiSettings* settings = uiSettings::GetInstance()) {
    settings->Access(nullptr, UI_SETTING_WRITE, KEY_HOME_URL, &text, &size, 0);
  }
  // 7, 8: scripts, media and style sheets through every view; Flash.
  ForEveryView([&](uiBrowser*, uiWebView* controller) {
    WriteInt(KEY_JAVA_SCRIPT, RowOn(m_rows[kJavaScript]), controller);
    WriteInt(KEY_HANDHELD_MEDIA, RowOn(m_rows[kHandheldMedia]), controller);
    WriteInt(KEY_XML_STYLESHEET, RowOn(m_rows[kXmlStylesheet]), controller);
  });
  WriteInt(KEY_FLASH, RowOn(m_rows[kFlash]));
  // 9: wrapping, and the layout that follows it.
  const bool wrapping = RowOn(m_rows[kTextWrapping]);
  if (wrapping != ReadBool(KEY_TEXT_WRAPPING)) {
    WriteInt(KEY_TEXT_WRAPPING, wrapping);
    FollowWrapping(wrapping);
  }
  // 10, 11: page fitting; every view takes the settings again.
  WriteInt(KEY_AUTO_FIT_TO_SCREEN, RowOn(m_rows[kAutoFit]));
  ReapplyViews();
  return hold.Release();
}

// ------------------------------------------------------------ defaults

void uiSettingsScreen::RestoreDefaults(uint32_t mask) {
  m_reloadMask = mask;
  if (mask & kGroupHomePage) {
    WriteDefault(KEY_START_WITH);
    WriteDefault(KEY_HOME_URL);
  }
  if (mask & kGroupDisplayMode) {
    WriteDefault(KEY_MOBILE_LAYOUT_ALGORITHM);
    FollowWrapping(ReadBool(KEY_TEXT_WRAPPING));
    ReapplyViews();
  }
  if (mask & kGroupGestures) {
    // Gestures 0-7 take their default actions (gesture 8 stays as it is);
    // releasing the table writes its file.
    if (uiGestureTable* table = uiGestureTable::GetInstance()) {
      for (const uiGestureTable::Entry& entry : uiGestureTable::kDefaults) table->SetAction(entry.gesture, entry.action);
      uiGestureTable::ReleaseInstance();
    }
  }
  if (mask & kGroupFeeds) {
    WriteInt(KEY_CHECK_FOR_UPDATE, 0);
    WriteInt(KEY_MAXIMUM_FEED_ITEMS, 25);
  }
  if (mask & kGroupSecurity) {
    WriteDefault(KEY_ALLOW_COOKIE);
    ApplyCookieSetting();
    for (uint32_t key : {KEY_AUTOFILL, KEY_SUPPORT_REFERRER, KEY_VERIFYSERVER, KEY_PROTOVER}) WriteDefault(key);
  }
  if (mask & kGroupOthers) {
    ForEveryView([](uiBrowser*, uiWebView* controller) { WriteDefault(KEY_FONT_ZOOM_LEVEL, controller); });
    WriteDefault(KEY_ALLOW_COOKIE);
    ApplyCookieSetting();
    WriteDefault(KEY_HISTORY_EXPIRED_DAY);
    ForEveryView([](uiBrowser*, uiWebView* controller) {
      for (uint32_t key : {KEY_TEXT_MODE, KEY_HANDHELD_MEDIA, KEY_JAVA_SCRIPT}) WriteDefault(key, controller);
    });
    for (uint32_t key : {KEY_FLASH, KEY_TEXT_WRAPPING, KEY_BLOCK_POPUP, KEY_WEB_SEARCH_ENGINE, KEY_AUTO_BLOCK_FITTING,
                         KEY_AUTO_FIT_TO_SCREEN, KEY_USER_AGENT, KEY_PASSWORD_MANAGER}) {
      WriteDefault(key);
    }
  }
  LoadValues(mask);
}
