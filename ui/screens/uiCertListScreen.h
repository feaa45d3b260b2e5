// The two certificate lists that the security settings window opens over
// layout rectangle 93:
// - uiTrustedCertListScreen, "Root Certificates": a row for each trusted
//   root file present (eir_8000.der to eir_8144.der, in number order) named
//   by its own subject; a chosen row opens uiRootCertDetailScreen;
// - uiCertListScreen, "Current Certificates": a row for each certificate
//   record of the page in the active browser view; a chosen row opens
//   uiCertDetailScreen for the record.
// The rows are built once, at creation. A list keeps at most one detail
// screen and deletes it when another opens or the list goes. Delete closes
// a list on key release. UI thread only.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiDialog.h"

class uiCertFieldScreen;
class uiPartListView;

class uiTrustedCertListScreen : public uiDialog {
 public:
  static constexpr uint32_t kTextTitle = 643;
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr uint32_t kHeaderIcon = 336;
  static constexpr int32_t kFontHeight = 28;

  uiTrustedCertListScreen();
  ~uiTrustedCertListScreen() override;                                        // 0
  void Destroy() override;                                                    // 1
  void OnLayoutChanged(uint32_t value) override;                             // 9
  fwResult OnPaint(const fwRect* update) override;                             // 13
  fwResult OnKeyDown(uint32_t key) override;                                 // 17
  fwResult OnKeyUp(uint32_t key) override;                                   // 19
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                 // 41
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43

  // 0 for a null parent or when the dialog cannot be made; else the list,
  // filled, and 1.
  int Create(uiWindow* parent, const fwRect* rect);
  // Opens the detail screen of a row (nothing without such a row).
  void OpenDetail(int32_t index);

  uiPartListView* List() const { return m_list; }
  uiCertFieldScreen* DetailScreen() const { return m_detail; }

 protected:
  // The screen with its title; the rows come from Fill.
  int CreateList(uiWindow* parent, const fwRect* rect, uint32_t titleId, const char* fallback);
  virtual void Fill();
  // A detail screen for the row, or null; created over this screen.
  virtual uiCertFieldScreen* MakeDetail(int32_t index);

 private:
  fwRect ListRect();
  uiPartListView* m_list = nullptr;       // owned
  uiCertFieldScreen* m_detail = nullptr;  // owned
};

class uiCertListScreen : public uiTrustedCertListScreen {
 public:
  static constexpr uint32_t kTextTitle = 645;

  uiCertListScreen();
  ~uiCertListScreen() override;

  int Create(uiWindow* parent, const fwRect* rect);

 protected:
  void Fill() override;
  uiCertFieldScreen* MakeDetail(int32_t index) override;
};
