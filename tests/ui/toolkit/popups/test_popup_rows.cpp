// Rows of every kind drawn by a list inside a popup, read back from the
// screen: a label row, a common list row and a favorite row in the sliding
// popup menu, and in a top-layer panel made one pixel high that grows when
// its rows arrive (as the URL suggestion popup does), whose list keeps an
// off-screen buffer of its own.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "middleware/windows/mwWindow.h"
#include "tests/ui/toolkit/popups/popup_fixture.h"
#include "ui/toolkit/uiFavoriteItem.h"
#include "ui/toolkit/uiLabelItem.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiMenu.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiPartListView.h"

namespace poptest {
namespace {

// The rows' text colour word (red in the low byte): an orange no other
// part of these screens uses.
constexpr uint32_t kTextColour = 0x2060d0;
constexpr int32_t kRowHeight = 48;

struct RowKind {
  const char* name;
  std::function<uiListItem*(const char* text)> make;
};

const RowKind kKinds[] = {
    {"label", [](const char* text) { return new uiLabelItem(text, 0, 0, 0); }},
    {"list row", [](const char* text) { return new uiListRow(text, 0); }},
    {"favorite", [](const char* text) { return new uiFavoriteItem(text, nullptr); }},
};

class PopupRows : public FontTest {
 protected:
  // Pixels of the screen rectangle within the 16-bit rounding of the text
  // colour.
  int TextPixels(const fwRect& r) {
    const uint32_t rgb = ((kTextColour & 0xffu) << 16) | (kTextColour & 0xff00u) | ((kTextColour >> 16) & 0xffu);
    int count = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        if (Near(Px(x, y), rgb, 12)) ++count;
    return count;
  }
  // Three rows of a kind, each in the list's text colour.
  static void AddRows(const RowKind& kind, const std::function<void(uiListItem*)>& add) {
    for (int i = 0; i < 3; ++i) {
      uiListItem* row = kind.make(("Row number " + std::to_string(i)).c_str());
      row->SetHeight(kRowHeight);
      add(row);
    }
  }
  // Every row of the list shows text pixels on the screen.
  void ExpectTextInEveryRow(uiListView* list, const char* kind) {
    ASSERT_EQ(list->GetItemCount(), 3) << kind;
    for (int32_t i = 0; i < list->GetItemCount(); ++i) {
      const fwRect& r = list->GetItem(i)->Rect();
      fwPoint at(r.left, r.top);
      list->ClientToScreenPoint(&at);
      const fwRect onScreen(at.x, at.y, at.x + r.Width(), at.y + r.Height());
      EXPECT_GT(TextPixels(onScreen), 30) << kind << " row " << i << " at " << onScreen.top;
    }
  }
};

TEST_F(PopupRows, EveryRowKindShowsItsTextInThePopupMenu) {
  uiWindow* root = Gw(fwRect(0, 0, 480, 800));
  for (const RowKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    auto* menu = Own(new uiMenu());
    const fwRect r(0, 500, 480, 800);
    ASSERT_EQ(menu->Create(root, &r, 0, 0), 1);
    menu->List()->SetItemTextColour(kTextColour);
    AddRows(kind, [&](uiListItem* row) { menu->AddItem(row); });
    menu->Show(1, 1, 0);
    PaintAll();
    Pump();
    ExpectTextInEveryRow(menu->List(), kind.name);
    menu->Show(0, 0, 0);
    PaintAll();
  }
}

TEST_F(PopupRows, EveryRowKindShowsItsTextInAPopupThatGrewAfterItWasMade) {
  uiWindow* root = Gw(fwRect(0, 0, 480, 800));
  for (const RowKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    // Made one pixel high under a field at y 60, as the suggestion popup.
    auto* popup = Own(new uiPanel());
    const fwRect thin(0, 60, 480, 61);
    ASSERT_EQ(popup->Create(root, &thin, UIWS_ABSOLUTE | UIWS_VISIBLE), 1);
    auto* list = Own(new uiPartListView());  // deleted before the panel
    const fwRect listRect(0, 0, 480, 1);
    ASSERT_EQ(list->Create(popup, &listRect), 1);
    ASSERT_TRUE(list->HasOwnBuffer()) << "nothing above it keeps a buffer";
    ASSERT_EQ(popup->AddControl(list, 1), 1);
    list->SetListStyle(0);
    list->SetItemTextColour(kTextColour);
    list->Show(1, 0, 1);
    AddRows(kind, [&](uiListItem* row) { ASSERT_EQ(list->AddItem(row), 1); });
    // Then it grows to hold the rows.
    const fwRect grown(0, 60, 480, 60 + 3 * kRowHeight);
    popup->SetRect(&grown, 1);
    const fwRect grownList(0, 0, 480, 3 * kRowHeight);
    list->SetRect(&grownList, 1);
    list->InvalidateRect(nullptr);
    list->Redraw();
    PaintAll();
    Pump();
    ExpectTextInEveryRow(list, kind.name);
    popup->RemoveControl(list, 0);
    popup->Show(0, 0, 1);
    PaintAll();
  }
}

}  // namespace
}  // namespace poptest
