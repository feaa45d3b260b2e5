// Qt for the benchmarks whose yardstick draws with QPainter into images: a
// QGuiApplication on the offscreen platform, so that no display is needed.
#pragma once

#include <QGuiApplication>

#include <memory>
#include <string>

class OffscreenQt {
 public:
  explicit OffscreenQt(const char* program) : name_(program) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    argv_[0] = name_.data();
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  OffscreenQt(const OffscreenQt&) = delete;
  OffscreenQt& operator=(const OffscreenQt&) = delete;

 private:
  std::string name_;
  // QGuiApplication keeps both for its lifetime.
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};
