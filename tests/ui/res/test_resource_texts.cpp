// The resource manager's texts: UI texts by language, and the legacy texts
// it stores in the active event manager's control text table.
#include <algorithm>
#include <cstring>
#include <vector>

#include "middleware/windows/mwControlTexts.h"
#include "middleware/windows/mwEventManager.h"
#include "tests/ui/res/resource_fixture.h"
#include "ui/app/base/uiPort.h"

namespace restest {
namespace {

// Builds a new manager for each row, since the language is given to the constructor, and looks up
// one id in it. Languages 0 and 99 must give the same "Select" as language 1, while an id without
// a text in the chosen language must give an empty string and not a null pointer.
TEST_F(ResourceTest, StringsFollowTheLanguageWithoutFallingBack) {
  struct Row {
    uint32_t language;
    uint32_t id;
    const char* text;
  };
  const Row rows[] = {
      {1, 2, "Select"},          {0, 2, "Select"},       {99, 2, "Select"},   {6, 2, "Seleccionar"},
      {2, 2, "选择"},            {2, 467, "内存不足！"}, {2, 468, ""},        {2, 500, ""},
      {1, 0, ""},                {6, 0, ""},             {2, 0, ""},          {1, 895, ""},
      {6, 895, ""},              {1, 0xffffffffu, ""},   {6, 57, "Configuración"},
  };
  for (const Row& r : rows) {
    uiResourceManager rm(ui_BuiltInImagePack(), r.language);
    const char* text = rm.GetString(r.id);
    ASSERT_NE(text, nullptr) << r.language << "/" << r.id;
    EXPECT_STREQ(text, r.text) << r.language << "/" << r.id;
    // Constant texts: the same pointer every time.
    EXPECT_EQ(rm.GetString(r.id), text);
  }
}

// Gives null when there is no active event manager or it refuses its table, so callers assert on
// the result before using it.
IControlTexts* ShellTexts(engine::Engine& e) {
  mwEventManager* shell = e.Manager()->Shell();
  void* table = nullptr;
  if (!shell || fw_Failed(shell->GetControlTexts(&table))) return nullptr;
  return static_cast<IControlTexts*>(table);
}

// Constructing the manager is what fills the table, so the table is read once before that and once
// after.
TEST_F(ResourceTest, LegacyTextsFillExactlyTheirIdsOfTheControlTextTable) {
  IControlTexts* table = ShellTexts(*engine_);
  ASSERT_NE(table, nullptr);
  for (int32_t i = 0; i < MW_CONTROL_TEXT_COUNT; ++i) {
    // A non-null start value: the null check below passes only if the call really wrote null.
    const char* raw = reinterpret_cast<const char*>(1);
    ASSERT_TRUE(fw_Succeeded(table->GetRawText(i, &raw)));
    ASSERT_EQ(raw, nullptr) << "the table starts empty: " << i;
  }
  uiResourceManager rm(ui_BuiltInImagePack());
  // Ids 1 to 64 without these seven leave 64 - 7 = 57 texts, the count checked after the loop. Id
  // 0 and ids above 64 must stay null as well.
  const int32_t skipped[] = {13, 14, 28, 32, 40, 49, 53};
  int filled = 0;
  for (int32_t i = 0; i < MW_CONTROL_TEXT_COUNT; ++i) {
    const char* raw = nullptr;
    ASSERT_TRUE(fw_Succeeded(table->GetRawText(i, &raw)));
    const bool expected = i >= 1 && i <= 64 && std::find(std::begin(skipped), std::end(skipped), i) == std::end(skipped);
    EXPECT_EQ(raw != nullptr, expected) << i;
    if (raw) ++filled;
  }
  EXPECT_EQ(filled, 57);
  // The texts as the table shows them to the core engine, in UTF-16.
  struct Row {
    int32_t id;
    const char16_t* text;
  };
  const Row rows[] = {{1, u"Same file name already exist"},
                      {15, u" %d EA"},
                      {16, u"To apply a new setting, you must exit the browser"},
                      {23, u"HomePage : "},
                      {39, u"no valid data"},
                      {41, u"notice"},
                      {54, u"Do you want to delete the data?"},
                      {60, u"Syntax error"},
                      {62, u"WAP 1.0"},
                      {64, u"Yes"}};
  for (const Row& r : rows) {
    const char16_t* text = nullptr;
    ASSERT_TRUE(fw_Succeeded(table->GetText(r.id, &text)));
    ASSERT_NE(text, nullptr) << r.id;
    EXPECT_EQ(std::u16string(text), std::u16string(r.text)) << r.id;
  }
}

TEST_F(ResourceTest, WithoutAShellTheTextsAreLeftOut) {
  IControlTexts* table = ShellTexts(*engine_);
  ASSERT_NE(table, nullptr);
  table->AddRef();  // looked at after the event manager has gone
  std::vector<mwEventManager*> shells;
  // Takes away the active event manager until none is left, noting each in order of removal so
  // that the stack can be rebuilt.
  while (mwEventManager* shell = engine_->Manager()->Shell()) {
    shells.push_back(shell);
    engine_->Manager()->RemoveShell(shell);
  }
  {
    // The manager must still serve its own UI texts with no table to write to. The block destroys
    // it before the event managers return.
    uiResourceManager rm(ui_BuiltInImagePack());
    EXPECT_STREQ(rm.GetString(5), "Close");
  }
  // Id 1 is among those filled when a shell is present, so null here shows that nothing was
  // stored.
  const char* raw = nullptr;
  EXPECT_TRUE(fw_Succeeded(table->GetRawText(1, &raw)));
  EXPECT_EQ(raw, nullptr);
  // Pushed in reverse, so the one removed first goes back last and is active again.
  for (auto it = shells.rbegin(); it != shells.rend(); ++it) engine_->Manager()->PushShell(*it);
  table->Release();
}

}  // namespace
}  // namespace restest
