// UserDataBase: the host's accessor of the device suite's user database (a
// SQLite file the suite's other programs write), over the helper library's
// connection. One statement per operation, prepared anew each time, values
// bound by name, columns read by name; failures show only in the results.
// UI thread only.
#pragma once

#include <QChar>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTime>

// One tb_user row.
struct UserRecord {
  QString name;       // nm
  int userId = 0;     // user_id, assigned by the table
  QString password;   // pwd (the suite's schema keeps it in clear text: never log it)
  QString ssn;        // rrn, the registration number
  QChar send;         // measure_send_set: the character with code 1 (on) or 0 (off)
  QDate birth;        // birth, as its Julian day number
  int gender = 0;     // gender
};

class UserDataBase {
 public:
  UserDataBase();
  virtual ~UserDataBase();
  UserDataBase(const UserDataBase&) = delete;
  UserDataBase& operator=(const UserDataBase&) = delete;

  // Connection and transactions.
  bool openDataBase(QString path, QString connectionName);
  bool isOpen() const;
  bool transaction();
  bool rollback();
  bool commit();

  // tb_user.
  bool getUser(int userId, UserRecord* record);
  bool getUserList(QList<UserRecord>* list);
  bool checkPassword(int userId, QString password);
  bool hasUser(int userId);
  bool hasSsn(QString ssn);
  int getUserIdBySsn(QString ssn);
  int userCount();
  bool insertUser(const UserRecord& user);
  bool updateUser(const UserRecord& user);
  bool setPassword(int userId, QString password);
  bool deleteUser(int userId);
  bool deleteUserRow(int userId);

  // tb_mealtime_rec: times of day as seconds from midnight.
  bool insertMealTime(int userId, QTime breakfast, QTime lunch, QTime dinner);
  bool updateMealTime(int userId, QTime breakfast, QTime lunch, QTime dinner);
  bool getMealTime(int userId, QTime* breakfast, QTime* lunch, QTime* dinner);
  bool deleteMealTime(int userId);

 private:
  QSqlDatabase database;
};
