// The settings screen's test fixture, shared by the tests of the windows it
// opens: the library started with the real main frame, the image pack and a
// page of the browser view tests' server; the screen opened by the main
// menu's "Setting" row; taps on windows, form rows, choice lists and
// message boxes; keys; stored values; "cwconfiguration.ini" read with
// Python after a stop.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "framework/port/fwFile.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/common/net/peer.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiKeyboard.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiMenuPopup.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiSettings.h"
#include "ui/screens/uiSettingsScreen.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiListDialog.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiRadioListView.h"
#include "platform/win32/win32_strings.h"

namespace settingstest {

// The values of "cwconfiguration.ini" by key name, as Python reads the file.
inline constexpr const char* kIniReader = R"(
import sys
for line in open(sys.argv[1], encoding='utf-8'):
    line = line.rstrip('\r\n')
    if '=' in line and not line.startswith('['):
        key, value = line.split('=', 1)
        print(key + '=' + value.split(':', 1)[-1])
print('end')
)";

class SettingsTest : public viewtest::ViewTest {
 protected:
  SettingsTest() { imagePack_ = true; }
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Load(Active(), Url("/page/1")));
  }
  uiScreenFactory* Factory() { return Frame()->ScreenFactory(); }
  uiSettingsScreen* Screen() { return dynamic_cast<uiSettingsScreen*>(Factory()->Slot(UISLOT_SETTINGS)); }

  // The main menu's "Setting" row, as the user opens the screen.
  uiSettingsScreen* OpenSettings() {
    TapMenuRow(SCREEN_SETTINGS);
    engine_->host().PumpUntil([&] { return Screen() != nullptr; }, 5000);
    uiSettingsScreen* screen = Screen();
    if (screen) engine_->host().PumpUntil([&] { return screen->IsVisible() != 0; }, 3000);
    Settle(400);  // the slide
    return screen;
  }
  bool WaitClosed() {
    return engine_->host().PumpUntil([&] { return Factory()->Slot(UISLOT_SETTINGS) == nullptr; }, 5000);
  }
  void CheckPicture(const std::string& name) {
    engine_->host().PumpUntil([&] { uiMenuPopup* menu = Frame()->MenuPopup(); return !menu || !menu->IsVisible(); },
                              5000);
    Settle(400);
    CheckScreenPicture("settingsscreen", name, "CORVANE_UPDATE_SETTINGS_PICTURES");
  }
  void TapWindow(uiWindow* window) {
    ASSERT_NE(window, nullptr);
    fwRect r;
    window->GetClientRect(&r);
    TapAt(ScreenPoint(window, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    Settle(100);
  }
  // Scrolls the form so that row `row` (0-13, see uiSettingsScreen::RowRect)
  // is in view, then taps its control.
  void TapRow(uiSettingsScreen* screen, int row, uiWindow* control) {
    TapScrolled(screen->Panel(), screen->RowRect(row), control);
  }
  // Scrolls a panel so that `r` (a rectangle of its content) is in view,
  // then taps the control there.
  void TapScrolled(uiPanel* panel, const fwRect& r, uiWindow* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_NE(panel, nullptr);
    fwRect view;
    panel->GetClientRect(&view);
    int32_t sx = 0, sy = 0;
    panel->GetScrollPosition(&sx, &sy);
    if (r.bottom > sy + view.Height()) panel->ScrollTo(0, r.bottom - view.Height() + 8);
    else if (r.top < sy) panel->ScrollTo(0, r.top - 8 > 0 ? r.top - 8 : 0);
    Pump(50);
    TapWindow(control);
  }
  // A choice box's list, and the row of `text` tapped in it.
  void Choose(uiSettingsScreen* screen, int row, uiChoiceBox* choice, const char* text) {
    TapRow(screen, row, choice);
    uiListDialog* list = screen->ChoiceList();
    ASSERT_NE(list, nullptr) << "the choice opens its list";
    TapListRow(list, text);
  }
  // The row of `text` in an open list dialog, scrolled into view and
  // tapped.
  void TapListRow(uiListDialog* list, const char* text) {
    ASSERT_NE(list, nullptr);
    Settle(100);
    uiRadioListView* rows = list->List();
    fwRect view;
    rows->GetClientRect(&view);
    for (int32_t i = 0; i < rows->GetItemCount(); ++i) {
      uiListItem* row = rows->GetItem(i);
      if (std::string(row->Text() ? row->Text() : "") != text) continue;
      const fwRect& r = row->Rect();
      int32_t sx = 0, sy = 0;
      rows->GetScrollPosition(&sx, &sy);
      if (r.bottom > sy + view.Height() || r.top < sy) {
        rows->ScrollTo(0, r.bottom > view.Height() ? r.bottom - view.Height() : 0);
        Pump(50);
        rows->GetScrollPosition(&sx, &sy);
      }
      TapAt(ScreenPoint(rows, (r.left + r.right) / 2 - sx, (r.top + r.bottom) / 2 - sy));
      Settle(150);
      return;
    }
    FAIL() << "no option " << text;
  }
  void Answer(uiMessageBox* box, bool yes) {
    ASSERT_NE(box, nullptr);
    engine_->host().PumpUntil([&] { return box->IsVisible() != 0; }, 2000);
    TapWindow(yes ? static_cast<uiWindow*>(box->Button1()) : static_cast<uiWindow*>(box->Button2()));
    Settle(100);
  }
  static void Key(uiWindow* window, uint32_t id, uint32_t key) {
    fwEvent event = {id, 0, key, 0};
    uiWindow::DispatchEvent(window, &event);
  }
  // A key as the panel hears it: the key, then its character.
  void PanelKey(uiSettingsScreen* screen, uint32_t key) {
    Key(screen->Panel(), EV_KEY_DOWN, key);
    Key(screen->Panel(), EV_CHAR, key);
    Pump(30);
  }
  // A key of the keyboard's current page tapped on the screen.
  void TapKeyboardKey(uiKeyboardPanel* keyboard, char16_t code) {
    const uiKeyPage& page = keyboard->CurrentPage();
    for (int32_t i = 0; i < page.UsedKeys(); ++i) {
      if (page.Code(i) != code) continue;
      const fwRect r = page.KeyRect(i);
      TapAt(ScreenPoint(keyboard, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
      return;
    }
    FAIL() << "no key " << int(code);
  }
  static std::string FieldText(uiEdit* field) {
    char buffer[2049] = {};
    field->GetText(buffer, sizeof buffer);
    return buffer;
  }
  static int32_t Stored(uint32_t key) {
    int32_t value = 0;
    uint32_t size = 4;
    uiSettings::GetInstance()->Access(nullptr, UI_SETTING_READ, key, &value, &size, 0);
    return value;
  }
  static std::string StoredText(uint32_t key) {
    char buffer[2049] = {};
    uint32_t size = 2048;
    uiSettings::GetInstance()->Access(nullptr, UI_SETTING_READ, key, buffer, &size, 0);
    return buffer;
  }
  static void Store(uint32_t key, int32_t value) {
    uint32_t size = 4;
    uiSettings::GetInstance()->Access(nullptr, UI_SETTING_WRITE, key, &value, &size, 0);
  }
  static void StoreText(uint32_t key, const char* text) {
    uint32_t size = uint32_t(std::strlen(text) + 1);
    uiSettings::GetInstance()->Access(nullptr, UI_SETTING_WRITE, key, &text, &size, 0);
  }
  std::map<std::string, std::string> ReadIni() {
    std::string folder;
    EXPECT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    peer::Process reader({"-c", kIniReader, folder + "/cwconfiguration.ini"}, 20);
    std::map<std::string, std::string> values;
    for (std::string line = reader.ReadLine(10000); !line.empty() && line != "end"; line = reader.ReadLine(10000)) {
      const size_t eq = line.find('=');
      values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(reader.Wait(10000), 0);
    return values;
  }
};

}  // namespace settingstest
