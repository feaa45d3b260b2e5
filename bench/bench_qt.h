// Qt for the benchmarks whose yardstick draws with QPainter into images: a
// QGuiApplication on the offscreen platform, so that no display is needed,
// and the yardstick's paint loop over a scrolled image.
#pragma once

#include <benchmark/benchmark.h>

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>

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

// The QPainter yardstick of the scrolled views: on every iteration a painter
// with DejaVu Sans at 16 pixels draws into one `width` x `height` 16-bit
// image whose top shows content position `scroll`, fills it with
// `background`, and `paint(painter)` draws the visible items and returns
// how many; that count is kept as the counter `counter` and as the items
// processed.
// One frame of that loop into `image`; returns paint's count. The
// benchmarks also use it outside the timed loop to check that two ways of
// drawing give the same pixels.
inline QFont ScrolledImageFont() {
  QFont font("DejaVu Sans");
  font.setPixelSize(16);
  return font;
}

template <class Paint>
int PaintScrolledFrame(QImage& image, const QFont& font, int scroll, const QColor& background, Paint& paint) {
  QPainter painter(&image);
  painter.setFont(font);
  painter.translate(0, -scroll);
  painter.fillRect(QRect(0, scroll, image.width(), image.height()), background);
  const int drawn = paint(painter);
  painter.end();
  return drawn;
}

template <class Paint>
void PaintScrolledImage(benchmark::State& state, int width, int height, int scroll, const QColor& background,
                        const char* counter, Paint paint) {
  QImage image(width, height, QImage::Format_RGB16);
  const QFont font = ScrolledImageFont();
  int drawn = 0;
  for (auto _ : state) {
    drawn = PaintScrolledFrame(image, font, scroll, background, paint);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters[counter] = drawn;
  state.SetItemsProcessed(int64_t(state.iterations()) * drawn);
}
