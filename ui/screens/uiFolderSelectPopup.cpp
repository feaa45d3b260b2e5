// The folder selection popup (see uiFolderSelectPopup.h).
#include "ui/screens/uiFolderSelectPopup.h"

#include <cstring>
#include <new>

#include "ui/app/base/uiCommon.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiRadioListView.h"

namespace {

constexpr uint32_t kListLayout = 114;
constexpr uint32_t kRowLayout = 137;
// Pixels the portrait rectangle moves in per missing row (not scaled).
constexpr int32_t kTopStep = 28;
constexpr int32_t kSideStep = 12;
constexpr int32_t kFewestRows = 5;

int32_t VisibleRows() { return ui_LayoutMetric(uiFolderSelectPopup::kVisibleRowsMetric); }

}  // namespace

fwRect ui_GetPopupListRect(int32_t count) {
  fwRect rect = ui_LayoutRect(kListLayout);
  const fwRect row = ui_LayoutRect(kRowLayout);
  if (ui_GetScreenOrientation() == UI_ORIENTATION_LANDSCAPE) return rect;
  const int32_t fit = VisibleRows();
  if (count >= fit) return rect;
  const int32_t rows = count <= kFewestRows ? kFewestRows : count;
  const int32_t missing = fit - rows;
  rect.top += kTopStep * missing;
  rect.left += kSideStep * missing;
  rect.right -= kSideStep * missing;
  rect.bottom = rect.top + row.Height() * rows;
  return rect;
}

uiFolderSelectPopup::uiFolderSelectPopup() = default;

uiFolderSelectPopup::~uiFolderSelectPopup() = default;

void uiFolderSelectPopup::Destroy() { uiListDialog::Destroy(); }

void uiFolderSelectPopup::OnActivate() {}

int uiFolderSelectPopup::Open(uiWindow* parent, const char* current, fwTypedList<fwString>* folders) {
  if (!folders || folders->GetCount() == 0) return 0;
  const fwRect rect = ui_GetPopupListRect(int32_t(folders->GetCount()));
  // The rows need the dialog's list: without the dialog there is no popup.
  if (!uiListDialog::Create(parent, &rect) || !m_list) return 0;
  m_currentFolder = current;
  m_folders = folders;
  AddFolders();
  m_currentFolder = nullptr;  // read only while the rows are made
  return 1;
}

void uiFolderSelectPopup::AddFolders() {
  if (!m_folders) return;
  const int32_t fit = VisibleRows();
  const int32_t count = int32_t(m_folders->GetCount());
  const char* current = m_currentFolder ? m_currentFolder : "";
  int32_t i = 0;
  for (fwString* folder : *m_folders) {
    // A list of fewer than five rows keeps the separator under its last.
    const int isLast = (i == count - 1 && i >= 4) ? 1 : 0;
    uiListDialogRow* row = nullptr;
    if (i == 0) {
      m_isCurrent = std::strcmp(current, kTopLevel) == 0 ? 1 : 0;
      row = new (std::nothrow) uiListDialogRow(1, uiAppContext::Text(kNoFolderText, "No Folder"), m_isCurrent, isLast);
    } else {
      const char* text = folder ? folder->GetString() : "";
      m_isCurrent = std::strcmp(current, text) == 0 ? 1 : 0;
      if (m_isCurrent) m_currentIndex = i;
      row = new (std::nothrow) uiListDialogRow(0, text, m_isCurrent, isLast);
    }
    if (row) {
      row->SetFlags(kRowFlags);
      if (!AddRow(row)) delete row;
    }
    ++i;
  }
  m_isCurrent = 0;
  if (m_currentIndex >= fit) ScrollByRows(fit, m_currentIndex);
}

void uiFolderSelectPopup::OnLayoutChanged(uint32_t value) {
  uiListDialog::OnLayoutChanged(value);
  // The current row goes back to being the last visible one; a row that
  // fits without scrolling leaves the list at its top.
  const int32_t fit = VisibleRows();
  if (m_currentIndex >= fit && m_list) {
    m_list->ScrollTo(0, 0);
    ScrollByRows(fit, m_currentIndex);
  }
}
