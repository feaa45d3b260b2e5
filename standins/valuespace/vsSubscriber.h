// QValueSpaceSubscriber: a subscriber to one path of a value-space layer.
// This system publishes nothing, so contentsChanged is never emitted here; the
// subscriber keeps its layer and path for the code that connects to it.
// UI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

class QValueSpaceSubscriber : public QObject {
  Q_OBJECT

 public:
  QValueSpaceSubscriber(const QUuid& layer, const QString& path, QObject* parent = nullptr);
  ~QValueSpaceSubscriber() override;

  QUuid layer() const { return layer_; }
  QString path() const { return path_; }

 signals:
  void contentsChanged();

 private:
  QUuid layer_;
  QString path_;
};
