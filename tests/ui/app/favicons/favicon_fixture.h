// The favicon tests: the view controller's fixture (a started library, the
// stand-in core, a controller) plus a Python server serving the icons of
// tests/data/favicons (made with ImageMagick), a driven clock, and readers of
// the cache's files on disk (the index through Python's struct module).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/common/net/engine.h"
#include "tests/common/net/peer.h"
#include "tests/ui/app/view/webview/webview_fixture.h"
#include "ui/pages/uiFaviconCache.h"

namespace favtest {

// One index record as Python's struct "<64s64sII" reads it.
struct IndexRecord {
  std::string page;
  std::string icon;
  uint32_t size;
  uint32_t stamp;
};

class FaviconTest : public webviewtest::WebViewTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The bytes of an icon file of the suite ("a.png", "b.gif", "c.ico",
  // "d.png", "page.html", "trunc.png"), or "" when missing.
  static std::string Icon(const std::string& name);
  std::string IconUrl(const std::string& name) { return icons_->Url("/icons/" + name); }
  std::string PageUrl(const std::string& name) { return icons_->Url("/page/" + name); }
  // The request paths the icon server has seen.
  std::vector<std::string> Requests();
  int RequestsOf(const std::string& path);

  // The cache's folder on disk ("" when it was not made).
  std::string CacheFolder();
  std::vector<IndexRecord> ReadIndex();
  bool IndexExists();
  std::string ImageFile(uint32_t stamp);  // its bytes, "" when missing
  bool ImageExists(uint32_t stamp);
  // Writes the index file's bytes directly.
  void WriteIndex(const std::string& bytes);
  // A record as the cache writes it.
  static std::string Record(const std::string& page, const std::string& icon, uint32_t size, uint32_t stamp);
  // Frees the singleton and makes it again (the index is loaded anew).
  uiFaviconCache* Reopen();

  uiFaviconCache* Cache() { return uiFaviconCache::GetInstance(); }

  std::unique_ptr<peer::ScriptServer> icons_;
  std::unique_ptr<engine::ManualClock> clock_;
};

}  // namespace favtest
