// The RSS client's tests: a started library with the real network, the
// language plug-in (charsets beyond UTF-8) and the stand-in core (its XML
// document builder), the feed files of tests/data/feeds, the client's store
// folder on disk, and the Python helpers beside this file: feedparser as
// the parser's yardstick and an independent writer of the store's files.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/net/engine.h"
#include "ui/feeds/rsClient.h"
#include "ui/feeds/rsRecords.h"

namespace feedtest {

// The bytes of a file of tests/data/feeds ("" when missing).
std::string DataFile(const std::string& name);
// Runs a command with the text as its input; its output, or "" on failure.
std::string RunCommand(const std::string& command, const std::string& input = "");
// A record's text as a string ("" for none).
inline std::string Text(const rsText& t) { return t.text ? std::string(t.text, t.length) : std::string(); }

// What feedparser reads of a file.
struct DumpItem {
  std::string title;
  std::string link;
  uint32_t seconds;
};
struct Dump {
  std::string title;
  std::string link;
  std::vector<DumpItem> items;
};
Dump Feedparser(const std::string& file, const std::string& charset = "");

class FeedTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  engine::Engine& E() { return *engine_; }
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
  // The store folder's host path, and a file in it.
  std::string StoreFolder();
  std::string StoreFile(const std::string& name);
  std::string ReadStoreFile(const std::string& name);
  void WriteStoreFile(const std::string& name, const std::string& bytes);
  bool StoreFileExists(const std::string& name);
  void ClearStore();
  // Writes the store with the independent writer (JSON, see store_writer.py).
  void WriteStore(const std::string& json);

  // The client through the component manager (one reference, released by
  // Drop or at the end); null when it cannot be made.
  IRssClient* Client();
  void Drop();
  // A parse of a document into a fresh preview-like record (owned by the test).
  std::unique_ptr<rsFeed> Parse(const std::string& bytes, uint32_t charset, int* result = nullptr);

  std::unique_ptr<engine::Engine> engine_;
  IRssClient* client_ = nullptr;
};

}  // namespace feedtest
