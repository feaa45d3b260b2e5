// LMainFrame: base of a suite program's contents frame: a widget that shows
// a caption in white along its bottom edge. UI thread.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

// How the suite's on-screen keyboard opens.
enum KEYPAD_MODE {
  KEYPAD_MODE_TEXT = 0,
  KEYPAD_MODE_NUMBER = 1,
  KEYPAD_MODE_HANGUL = 2,
};

class LMainFrame : public QWidget {
  Q_OBJECT

 public:
  explicit LMainFrame(QWidget* parent = nullptr);
  ~LMainFrame() override;

  // Shows the caption in the frame (drawn by paintEvent).
  void setCaption(const QString& caption);
  QString caption() const { return caption_; }

  // The keyboard request of a text field at `position`; the base passes it
  // on as a signal for the suite's keyboard.
  virtual void OnKeyboardRequested(QPoint position, bool show, KEYPAD_MODE mode);

 signals:
  void keyboardRequested(QPoint position, bool show, int mode);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};
