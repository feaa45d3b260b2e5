// LMainFrame: the suite's frame base. UI thread.
#include "standins/lcommon/lcMainFrame.h"

#include <QPainter>

LMainFrame::LMainFrame(QWidget* parent) : QWidget(parent) {}

LMainFrame::~LMainFrame() = default;

void LMainFrame::setCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  update();
}

void LMainFrame::OnKeyboardRequested(QPoint position, bool show, KEYPAD_MODE mode) {
  emit keyboardRequested(position, show, static_cast<int>(mode));
}

void LMainFrame::paintEvent(QPaintEvent*) {
  if (caption_.isEmpty()) return;
  // The caption sits in the frame's bottom band, left-aligned, in the
  // suite's light caption colour.
  QPainter painter(this);
  painter.setPen(Qt::white);
  const int band = 24;
  painter.drawText(QRect(10, height() - band, width() - 20, band), Qt::AlignLeft | Qt::AlignVCenter, caption_);
}
