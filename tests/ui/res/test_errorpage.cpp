// The error pages: both styles byte for byte against errorpage_oracle.py
// (which puts the pages together on its own), their text as Python's html.parser
// reads it, the picture as Pillow and the image object decode it, the
// outside detail text escaped and bounded, and the language choice of the
// resource manager.
#include <cstring>
#include <fstream>
#include <sstream>

#include "graphics/images/gxImage.h"
#include "network/http/text/nwBase64.h"
#include "tests/ui/res/resource_fixture.h"
#include "ui/app/base/uiPort.h"

namespace restest {
namespace {

std::string Oracle() { return std::string(CORVANE_SOURCE_DIR "/tests/ui/res/errorpage_oracle.py"); }

class ErrorPage : public ResourceTest {
 protected:
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = scratch_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Expected(const std::string& message) {
    return Shell(kPython + " " + Quote(Oracle()) + " first " + Quote(WriteFile("message", message)));
  }
  std::string ExpectedCompact(const std::string& title, const std::string& message) {
    return Shell(kPython + " " + Quote(Oracle()) + " compact " + Quote(title) + " " +
                 Quote(WriteFile("message", message)));
  }
  struct Parsed {
    int width = -1, height = -1;
    std::string tags, text;
  };
  Parsed Parse(const std::string& page) {
    std::istringstream in(Shell(kPython + " " + Quote(Oracle()) + " parse " + Quote(WriteFile("page.html", page))));
    Parsed p;
    std::string sizes;
    std::getline(in, sizes);
    std::sscanf(sizes.c_str(), "%d %d", &p.width, &p.height);
    std::getline(in, p.tags);
    std::getline(in, p.text);
    return p;
  }
  char buffer_[UI_ERROR_PAGE_SIZE];
};

TEST_F(ErrorPage, FirstStyleMatchesTheOracleByteForByte) {
  struct Row {
    int32_t kind;
    uintptr_t detail;
    const char* message;
  };
  const Row rows[] = {
      {4, 404, "HTTP 404 Page not found"},
      {4, 407, "HTTP 407 Authentication Required"},
      {4, 505, "HTTP 505 HTTP Version Not Supported"},
      {1, 0, "Cannot Connect!!"},
      {2, 0, "Cannot Search DNS!!"},
      {11, 0, "Unknown User!"},
      {39, 0, "Insufficient memory!<br/>Can not load page"},
      {5, 0, "Fail to Connect!"},
      {33, 0, "Network Connection Lost!!"},
  };
  for (const Row& r : rows) {
    const char* page = ui_BuildErrorPage(6, r.kind, r.detail, buffer_);
    ASSERT_EQ(page, buffer_);
    EXPECT_EQ(std::string(page), Expected(r.message)) << r.kind;
  }
  // Without its picture and message the page is 836 bytes long (its two
  // bytes of placeholder counted), as the device's page was.
  const char* page = ui_BuildErrorPage(6, 1, 0, buffer_);
  EXPECT_EQ(std::strlen(page) - ui_kErrorPagePictureLength - std::strlen("Cannot Connect!!") + 2, 836u);
  EXPECT_EQ(Expected("").size() - ui_kErrorPagePictureLength + 2, 836u);
}

TEST_F(ErrorPage, SecondStyleMatchesTheOracleByteForByte) {
  struct Row {
    int32_t kind;
    uintptr_t detail;
    const char* title;
    const char* message;
  };
  const Row rows[] = {
      {4, 404, "Network Error", "HTTP 404 Page not found"},
      {4, 407, "Network Error", "HTTP 407 For Wireless Internet Services, Please dial *611"},
      {2, 0, "Network Error", "For Wireless Internet Services, please dial *611"},
      {11, 0, "Network Error", "For Wireless Internet Services, Please dial *611!"},
      {39, 0, "Error", "Insufficient memory!<br/>Can not load page"},
      {25, 0, "Network Error", "Connection Failure!(SSL)"},
  };
  for (const Row& r : rows) {
    const char* page = ui_BuildCompactErrorPage(6, r.kind, r.detail, buffer_);
    ASSERT_EQ(page, buffer_);
    EXPECT_EQ(std::string(page), ExpectedCompact(r.title, r.message)) << r.kind;
  }
  const std::string empty = ExpectedCompact("", "");
  EXPECT_EQ(empty.size(), 848u - 4u);
}

TEST_F(ErrorPage, ProgressWordsAndOtherStates) {
  std::memset(buffer_, 'x', sizeof buffer_);
  for (auto build : {ui_BuildErrorPage, ui_BuildCompactErrorPage}) {
    EXPECT_STREQ(build(2, 1, 0, buffer_), "Conn..");
    EXPECT_STREQ(build(3, 1, 0, buffer_), "Send..");
    EXPECT_STREQ(build(4, 1, 0, buffer_), "Recv..");
    EXPECT_STREQ(build(5, 1, 0, buffer_), "Wait..");
    for (int32_t state : {-1, 0, 1, 7, 100}) {
      const char* text = build(state, 1, 0, buffer_);
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, "") << state;
    }
    EXPECT_EQ(buffer_[0], 'x');  // the buffer left alone
  }
}

TEST_F(ErrorPage, StatusTexts) {
  for (int32_t code = 400; code <= 417; ++code) {
    ASSERT_NE(ui_HttpStatusText(code), nullptr) << code;
    EXPECT_EQ(std::string(ui_HttpStatusText(code)).rfind("HTTP " + std::to_string(code) + " ", 0), 0u);
    if (code != 407) {
      EXPECT_STREQ(ui_CompactHttpStatusText(code), ui_HttpStatusText(code));
    }
  }
  for (int32_t code = 500; code <= 505; ++code) EXPECT_NE(ui_HttpStatusText(code), nullptr) << code;
  for (int32_t code : {0, 100, 200, 204, 302, 399, 418, 451, 499, 506, 600, -404}) {
    EXPECT_EQ(ui_HttpStatusText(code), nullptr) << code;
    EXPECT_EQ(ui_CompactHttpStatusText(code), nullptr) << code;
  }
  EXPECT_STREQ(ui_HttpStatusText(416), "HTTP 416 Requested Range Not Satisfiable");
  EXPECT_STREQ(ui_CompactHttpStatusText(407), "HTTP 407 For Wireless Internet Services, Please dial *611");
}

TEST_F(ErrorPage, AStatusWithoutTextStillMakesAPage) {
  // No blank page: "HTTP " and the number, in the page of each style.
  EXPECT_EQ(std::string(ui_BuildErrorPage(6, 4, 302, buffer_)), Expected("HTTP 302"));
  EXPECT_EQ(std::string(ui_BuildCompactErrorPage(6, 4, 200, buffer_)), ExpectedCompact("Network Error", "HTTP 200"));
  // An empty detail text is no message: the page says it could not connect.
  EXPECT_EQ(std::string(ui_BuildErrorPage(6, 5, reinterpret_cast<uintptr_t>(""), buffer_)),
            Expected("Fail to Connect!"));
}

TEST_F(ErrorPage, TheMessageIsTheBodyTextAndThePictureDecodes) {
  const Parsed p = Parse(ui_BuildErrorPage(6, 4, 404, buffer_));
  EXPECT_EQ(p.width, 1000);
  EXPECT_EQ(p.height, 405);
  EXPECT_NE(p.text.find("HTTP 404 Page not found"), std::string::npos) << p.text;
  // Built-in messages keep their line break.
  const Parsed q = Parse(ui_BuildErrorPage(6, 39, 0, buffer_));
  EXPECT_NE(q.text.find("Insufficient memory!Can not load page"), std::string::npos) << q.text;
  EXPECT_NE(q.tags.find(" br"), std::string::npos);
  // The picture also decodes through the library's image object.
  std::vector<uint8_t> png(ui_kErrorPagePictureLength + 1);
  nwBase64State state;
  const int32_t n = nw_Base64Decode(&state, ui_kErrorPagePicture, png.data());
  ASSERT_GT(n, 0);
  gxImage* image = gxImage::New();
  ASSERT_NE(image, nullptr);
  image->AddRef();
  fwSize size;
  ASSERT_TRUE(fw_Succeeded(image->LoadMemory(png.data(), n, 0)));
  ASSERT_TRUE(fw_Succeeded(image->Decode(0)));
  ASSERT_TRUE(fw_Succeeded(image->GetSize(&size)));
  EXPECT_EQ(size.width, 1000);
  EXPECT_EQ(size.height, 405);
  image->Release();
}

TEST_F(ErrorPage, ADetailHoldingMarkupStaysText) {
  const std::string detail = "<b>Bad</b> & \"quoted\" <script>alert('x')</script> ünïcode";
  for (auto build : {ui_BuildErrorPage, ui_BuildCompactErrorPage}) {
    const std::string page = build(6, 77, reinterpret_cast<uintptr_t>(detail.c_str()), buffer_);
    const Parsed p = Parse(page);
    EXPECT_NE(p.text.find(detail), std::string::npos) << p.text;
    EXPECT_EQ(p.tags.find("script"), std::string::npos) << p.tags;
    // The detail's <b> is no tag: only the second style's own one is.
    const std::string tags = " " + p.tags + " ";
    size_t bold = 0;
    for (size_t at = tags.find(" b "); at != std::string::npos; at = tags.find(" b ", at + 1)) ++bold;
    EXPECT_EQ(bold, build == ui_BuildErrorPage ? 0u : 1u);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
  }
}

TEST_F(ErrorPage, ALongDetailIsCutToTheRoomAtAWholeCharacter) {
  // Three-byte characters: a cut inside one would leave a broken sequence.
  std::string detail;
  while (detail.size() < 40000) detail += "\xE2\x82\xAC";  // the euro sign
  const size_t firstFixed = Expected("").size();
  const std::string first = ui_BuildErrorPage(6, 77, reinterpret_cast<uintptr_t>(detail.c_str()), buffer_);
  EXPECT_LE(first.size() + 1, UI_ERROR_PAGE_SIZE);
  const size_t room = UI_ERROR_PAGE_SIZE - 1 - firstFixed;
  const size_t kept = first.size() - firstFixed;
  EXPECT_EQ(kept, room / 3 * 3);
  EXPECT_EQ(first, Expected(detail.substr(0, kept)));
  const std::string compact = ui_BuildCompactErrorPage(6, 77, reinterpret_cast<uintptr_t>(detail.c_str()), buffer_);
  EXPECT_LE(compact.size() + 1, UI_COMPACT_PAGE_WORK_SIZE);
  // 1,190 bytes of room with the title "Network Error": 396 whole euro signs.
  EXPECT_EQ(compact, ExpectedCompact("Network Error", detail.substr(0, 1188)));
  // Entities are never cut either: 1,190 / 5 "&amp;" leaves 238 of them.
  const std::string amps(2000, '&');
  std::string escaped;
  for (int i = 0; i < 238; ++i) escaped += "&amp;";
  EXPECT_EQ(std::string(ui_BuildCompactErrorPage(6, 77, reinterpret_cast<uintptr_t>(amps.c_str()), buffer_)),
            ExpectedCompact("Network Error", escaped));
}

TEST_F(ErrorPage, TheResourceManagerPicksTheStyleByLanguage) {
  const uiImagePack pack = ui_BuiltInImagePack();
  char english[UI_ERROR_PAGE_SIZE];
  uiResourceManager inEnglish(pack, 1);
  std::strcpy(english, inEnglish.GetErrorPage(6, 4, 404));
  EXPECT_EQ(std::string(english), Expected("HTTP 404 Page not found"));
  EXPECT_STREQ(uiResourceManager(pack).GetErrorPage(6, 4, 404), english) << "the device's language";
  // Chinese gets the same page, never a blank one.
  uiResourceManager inChinese(pack, 2);
  EXPECT_STREQ(inChinese.GetErrorPage(6, 4, 404), english);
  EXPECT_STREQ(inChinese.GetErrorPage(3, 4, 404), "Send..");
  uiResourceManager inSpanish(pack, 6);
  EXPECT_EQ(std::string(inSpanish.GetErrorPage(6, 39, 0)),
            ExpectedCompact("Error", "Insufficient memory!<br/>Can not load page"));
  EXPECT_STREQ(uiResourceManager(pack, 99).GetErrorPage(6, 4, 404), english);
  // Each call starts from a cleared buffer: a short page leaves nothing of
  // a longer one behind it.
  const std::string detail(400, 'x');
  const size_t longer = std::strlen(inSpanish.GetErrorPage(6, 77, reinterpret_cast<uintptr_t>(detail.c_str())));
  const char* page = inSpanish.GetErrorPage(6, 1, 0);
  const size_t len = std::strlen(page);
  ASSERT_LT(len, longer);
  for (size_t i = len; i < UI_ERROR_PAGE_SIZE; ++i) ASSERT_EQ(page[i], 0) << i;
}

}  // namespace
}  // namespace restest
