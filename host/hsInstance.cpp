// The instance's names and texts in the toolkit's types. UI thread.
#include "host/hsInstance.h"

QString hs_InstanceWindowClass() { return QString::fromStdU16String(hs_InstanceClassName()); }

QByteArray hs_HandOffText(const QStringList& arguments) {
  std::vector<std::string> local;
  for (const QString& a : arguments) local.push_back(a.toLocal8Bit().toStdString());
  return QByteArray::fromStdString(hs_HandOffBytes(local));
}
