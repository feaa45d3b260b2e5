// The library's debug lines, caught for a test: while a DebugLines lives,
// every line the platform's debug output formats (whether or not
// CORVANE_DEBUG also shows it) is kept, in order. Any thread may write a
// line (lookup threads do); one DebugLines at a time, made and destroyed on
// the test's thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "framework/port/fwDebug.h"

namespace testdebug {

class DebugLines {
 public:
  DebugLines() { fw_SetDebugSink(&DebugLines::Take, this); }
  ~DebugLines() { fw_SetDebugSink(nullptr, nullptr); }
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
  }
  // Every line, one after the other, as written.
  std::string Text() const {
    std::lock_guard<std::mutex> hold(mutex_);
    std::string text;
    for (const std::string& line : lines_) text += line;
    return text;
  }
  // The lines equal to `line` / holding `part`.
  int Count(const std::string& line) const {
    std::lock_guard<std::mutex> hold(mutex_);
    int n = 0;
    for (const std::string& l : lines_) n += l == line ? 1 : 0;
    return n;
  }
  int CountHolding(const std::string& part) const {
    std::lock_guard<std::mutex> hold(mutex_);
    int n = 0;
    for (const std::string& l : lines_) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.clear();
  }

 private:
  static void Take(const char* line, void* self) {
    auto* lines = static_cast<DebugLines*>(self);
    std::lock_guard<std::mutex> hold(lines->mutex_);
    lines->lines_.emplace_back(line);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace testdebug
