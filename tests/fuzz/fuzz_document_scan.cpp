// The stand-in core's page model over any page: charset reading, entity
// decoding, litehtml's reading and the layout read nothing past the bytes
// given, stay inside the document's bounds, and the page they build holds
// together (text ranges inside the text, parents before their children,
// laid-out runs inside the document). Every style sheet the page links or
// imports is the input again, and every picture has a size taken from it.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "standins/core/cvLayout.h"
#include "standins/core/cvPage.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

class InputSource final : public cvResourceSource {
 public:
  InputSource(const std::string& sheet, int32_t w, int32_t h) : sheet_(sheet), picture_{nullptr, w, h} {}
  bool StyleSheet(const std::string& url, std::string* text) override {
    if (url.rfind("http", 0) != 0) fuzz::Fail();  // never a local URL
    *text = sheet_;
    return true;
  }
  const cvPicture* Picture(const std::string& url) override {
    if (url.rfind("http", 0) != 0) fuzz::Fail();
    return picture_.width > 0 ? &picture_ : nullptr;
  }
  uint32_t SheetsArrived() const override { return 0; }

 private:
  std::string sheet_;
  cvPicture picture_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly `size` bytes in a block of their own.
  auto* exact = static_cast<char*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(exact, data, size);
  const std::string bytes(exact, size);
  std::free(exact);

  std::string charset = cv_DeclaredCharset(bytes);
  std::string text = cv_ToUtf8FromCharset(bytes, charset.empty() ? "utf-8" : charset);
  cvPage page;
  page.url = "http://fuzz.test/dir/page.html";
  const int32_t w = size > 1 ? data[0] % 64 : 0, h = size > 1 ? data[1] % 64 + 1 : 1;
  page.resources = std::make_shared<InputSource>(text.substr(text.size() / 2), w, h);
  uintptr_t serials = 0;
  cv_ParseMarkup(text, page, serials);
  for (size_t i = 0; i < page.elements.size(); ++i) {
    const cvElement& e = page.elements[i];
    if (e.textBegin > e.textEnd || e.textEnd > page.text.size()) fuzz::Fail();
    if (e.parent >= int(i)) fuzz::Fail();
    if (page.TextOf(e).size() > page.text.size()) fuzz::Fail();
  }
  // The UTF-16 form of valid UTF-8 goes back unchanged.
  std::string utf8 = cv_ToUtf8FromCharset(bytes, "utf-8");
  if (cv_ToUtf8(cv_ToUtf16(utf8)) != utf8) fuzz::Fail();
  (void)page.Meta();
  if (!page.document) fuzz::Fail();
  if (page.elements.size() > 4 * cvDocument::kMaxElements) fuzz::Fail();
  if (!page.document->Layout(320, nullptr)) fuzz::Fail();
  cvLayout layout;
  cv_LayoutPage(page, &layout);
  for (const cvRun& run : layout.runs) {
    if (run.textBegin > run.textEnd || run.textEnd > page.text.size()) fuzz::Fail();
    if (run.field && (run.field < 1 || size_t(run.field) > page.elements.size())) fuzz::Fail();
  }
  return 0;
}
