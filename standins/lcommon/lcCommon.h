// The suite helper library's free functions: the suite database connection,
// the system language and the suite's translations. UI thread.
#pragma once

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QString>

// The SQLite connection of that name (the default connection for an empty
// name), made on first use and handed out again afterwards. The caller sets
// the file name and opens and closes it.
QSqlDatabase getSqlDataBase(const QString& connectionName);

// The system's language as a folder-safe name: the language part of LANG in
// lower case ("ko" for ko_KR.UTF-8); "en" when LANG names none.
QString getSysLocale();

// Installs the translations "<application name>_<language>.qm" from the
// folder LCOMMON_TRANSLATIONS names (else the program's folder) when such a
// file is there. Answers whether a translation was installed.
bool setTranslationFile(QCoreApplication* application);
