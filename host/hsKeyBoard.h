// LKeyBoard: the host program's keyboard object. The program never makes
// one; its one slot shows nothing, since the page's text input brings its
// own on-screen keyboard. UI thread.
#pragma once

#include <QObject>

class LKeyBoard : public QObject {
  Q_OBJECT

 public:
  explicit LKeyBoard(QObject* parent = nullptr) : QObject(parent) {}

 public slots:
  void showKeyboard();
};
