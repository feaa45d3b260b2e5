// The suite helper library's free functions. UI thread.
#include "standins/lcommon/lcCommon.h"

#include <QDir>
#include <QTranslator>

#include <cstdlib>

QSqlDatabase getSqlDataBase(const QString& connectionName) {
  // An empty name stands for Qt's default connection, so both ways of asking for it reach one
  // connection.
  const QString name = connectionName.isEmpty() ? QString::fromLatin1(QSqlDatabase::defaultConnection) : connectionName;
  // addDatabase would replace a connection that already has this name, so an existing one is
  // looked up first. The false argument keeps Qt from opening it here.
  if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name, false);
  return QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
}

QString getSysLocale() {
  const char* lang = std::getenv("LANG");
  QString language;
  // The scan ends at the territory, codeset or modifier mark, and a null LANG skips the loop,
  // leaving the language empty.
  for (const char* p = lang; p && *p && *p != '_' && *p != '.' && *p != '@'; ++p) {
    const char c = *p;
    if (c >= 'A' && c <= 'Z') {
      // ASCII capitals lie 32 below their small letters: 'K' is 75 and becomes 107, 'k'.
      language += QLatin1Char(static_cast<char>(c + 32));
    } else if (c >= 'a' && c <= 'z') {
      language += QLatin1Char(c);
    } else {
      return QStringLiteral("en");  // nothing that could name a folder
    }
  }
  // ISO 639 names have two or three letters ("C" and "POSIX" name none).
  if (language.size() < 2 || language.size() > 3) return QStringLiteral("en");
  return language;
}

bool setTranslationFile(QCoreApplication* application) {
  if (!application) return false;
  QString folder = QString::fromLocal8Bit(qgetenv("LCOMMON_TRANSLATIONS"));
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
  const QString file = QCoreApplication::applicationName() + QLatin1Char('_') + getSysLocale();
  // The application owns the translator as its parent, so only the failing paths delete it.
  auto* translator = new QTranslator(application);
  if (!translator->load(file, folder, QString(), QStringLiteral(".qm"))) {
    delete translator;
    return false;
  }
  if (!QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}
