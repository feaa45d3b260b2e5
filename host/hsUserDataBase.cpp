// UserDataBase: the suite's user database, statement by statement. UI thread.
#include "host/hsUserDataBase.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "platform/lcommon/lcCommon.h"

namespace {

// Times of day are stored as seconds from midnight.
int SecondsOf(const QTime& t) { return QTime(0, 0).secsTo(t); }
QTime TimeOf(int seconds) { return QTime(0, 0).addSecs(seconds); }

// The send switch goes in as its character code, an integer: a character
// bound as such is stored as a one-character text, which reads back as true
// even for code 0.
QVariant SendValue(QChar send) { return QVariant(static_cast<int>(send.unicode())); }

// Dates are stored as Julian day numbers (64 bits wide in Qt 5).
QVariant DateValue(const QDate& d) { return QVariant(static_cast<qlonglong>(d.toJulianDay())); }

void Fill(const QSqlRecord& row, UserRecord* record) {
  record->userId = row.value("UID").toInt();
  record->name = row.value("NAME").toString();
  record->password = row.value("PWD").toString();
  record->send = QChar(row.value("SEND").toBool() ? 1 : 0);
  record->ssn = row.value("SSN").toString();
  record->birth = QDate::fromJulianDay(row.value("BIRTH").toLongLong());
  record->gender = row.value("GENDER").toInt();
}

// The "COUNT" of the first row, else `none`.
int CountOf(QSqlQuery& query, int none) {
  int count = none;
  if (query.next()) count = query.record().value("COUNT").toInt();
  return count;
}

const char* const kSelectUser =
    "SELECT user_id as UID, nm as NAME, pwd as PWD, rrn as SSN, measure_send_set as SEND, birth as BIRTH, "
    "gender as GENDER FROM tb_user WHERE (user_id = :UID)";
const char* const kSelectUsers =
    "SELECT user_id as UID, nm as NAME, pwd as PWD, rrn as SSN, measure_send_set as SEND, birth as BIRTH, "
    "gender as GENDER FROM tb_user ORDER BY user_id";

}  // namespace

UserDataBase::UserDataBase() = default;

UserDataBase::~UserDataBase() {
  if (database.isOpen()) database.close();
}

bool UserDataBase::openDataBase(QString path, QString connectionName) {
  if (database.isOpen()) database.close();
  database = getSqlDataBase(connectionName);
  database.setDatabaseName(path);
  return database.open();
}

bool UserDataBase::isOpen() const { return database.isOpen(); }

bool UserDataBase::transaction() { return isOpen() && database.transaction(); }
bool UserDataBase::rollback() { return isOpen() && database.rollback(); }
bool UserDataBase::commit() { return isOpen() && database.commit(); }

bool UserDataBase::getUser(int userId, UserRecord* record) {
  if (!record) return false;
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare(kSelectUser);
  query.bindValue(":UID", userId, QSql::In);
  if (!query.exec() || !query.next()) return false;
  Fill(query.record(), record);
  return true;
}

bool UserDataBase::getUserList(QList<UserRecord>* list) {
  if (!isOpen()) return false;
  if (!list) return false;
  list->clear();
  QSqlQuery query(database);
  query.prepare(kSelectUsers);
  if (!query.exec()) return false;
  while (query.next()) {
    UserRecord record;
    Fill(query.record(), &record);
    list->append(record);
  }
  return true;
}

bool UserDataBase::checkPassword(int userId, QString password) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("SELECT count(pwd) as COUNT FROM tb_user WHERE (user_id = :UID) AND (pwd = :PWD)");
  query.bindValue(":UID", userId, QSql::In);
  query.bindValue(":PWD", password, QSql::In);
  query.exec();
  return CountOf(query, 0) > 0;
}

bool UserDataBase::hasUser(int userId) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("SELECT count(user_id) as COUNT FROM tb_user WHERE (user_id = :UID)");
  query.bindValue(":UID", userId, QSql::In);
  query.exec();
  return CountOf(query, 0) > 0;
}

bool UserDataBase::hasSsn(QString ssn) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("SELECT count(user_id) as COUNT FROM tb_user WHERE (rrn = :SSN)");
  query.bindValue(":SSN", ssn, QSql::In);
  query.exec();
  return CountOf(query, 0) > 0;
}

int UserDataBase::getUserIdBySsn(QString ssn) {
  if (!isOpen()) return 0;
  QSqlQuery query(database);
  query.prepare("SELECT user_id as UID FROM tb_user WHERE (rrn = :SSN)");
  query.bindValue(":SSN", ssn, QSql::In);
  query.exec();
  int id = 0;
  if (query.next()) id = query.record().value("UID").toInt();
  return id;
}

int UserDataBase::userCount() {
  if (!isOpen()) return 0;
  QSqlQuery query(database);
  query.prepare("SELECT count(user_id) as COUNT FROM tb_user");
  query.exec();
  return CountOf(query, 0);
}

bool UserDataBase::insertUser(const UserRecord& user) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare(
      "INSERT INTO tb_user (nm, rrn, pwd, measure_send_set, birth, gender) VALUES (:NAME, :SSN, :PWD, :SEND, "
      ":BIRTH, :GENDER)");
  query.bindValue(":NAME", user.name, QSql::In);
  query.bindValue(":PWD", user.password, QSql::In);
  query.bindValue(":SSN", user.ssn, QSql::In);
  query.bindValue(":SEND", SendValue(user.send), QSql::In);
  query.bindValue(":BIRTH", DateValue(user.birth), QSql::In);
  query.bindValue(":GENDER", user.gender, QSql::In);
  return query.exec();
}

bool UserDataBase::updateUser(const UserRecord& user) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare(
      "UPDATE tb_user SET nm=:NAME, rrn=:SSN, pwd=:PWD, measure_send_set=:SEND, birth=:BIRTH, gender=:GENDER "
      "WHERE (user_id = :UID)");
  query.bindValue(":UID", user.userId, QSql::In);
  query.bindValue(":NAME", user.name, QSql::In);
  query.bindValue(":SSN", user.ssn, QSql::In);
  query.bindValue(":PWD", user.password, QSql::In);
  query.bindValue(":SEND", SendValue(user.send), QSql::In);
  query.bindValue(":BIRTH", DateValue(user.birth), QSql::In);
  query.bindValue(":GENDER", user.gender, QSql::In);
  return query.exec();
}

bool UserDataBase::setPassword(int userId, QString password) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("UPDATE tb_user SET pwd=:PWD WHERE (user_id=:UID)");
  query.bindValue(":UID", userId, QSql::In);
  query.bindValue(":PWD", password, QSql::In);
  return query.exec();
}

bool UserDataBase::deleteUser(int userId) { return deleteUserRow(userId); }

bool UserDataBase::deleteUserRow(int userId) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("DELETE FROM tb_user WHERE (user_id=:UID)");
  query.bindValue(":UID", userId, QSql::In);
  return query.exec();
}

bool UserDataBase::insertMealTime(int userId, QTime breakfast, QTime lunch, QTime dinner) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare(
      "INSERT INTO tb_mealtime_rec (user_id, brkfast, lunch, dinner) VALUES ( :UID, :BRKFAST, :LUNCH, :DINNER )");
  query.bindValue(":UID", userId, QSql::In);
  query.bindValue(":BRKFAST", SecondsOf(breakfast), QSql::In);
  query.bindValue(":LUNCH", SecondsOf(lunch), QSql::In);
  query.bindValue(":DINNER", SecondsOf(dinner), QSql::In);
  return query.exec();
}

bool UserDataBase::updateMealTime(int userId, QTime breakfast, QTime lunch, QTime dinner) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare(
      "UPDATE tb_mealtime_rec SET brkfast=:BRKFAST, lunch=:LUNCH, dinner=:DINNER WHERE (user_id = :UID)");
  query.bindValue(":UID", userId, QSql::In);
  query.bindValue(":BRKFAST", SecondsOf(breakfast), QSql::In);
  query.bindValue(":LUNCH", SecondsOf(lunch), QSql::In);
  query.bindValue(":DINNER", SecondsOf(dinner), QSql::In);
  return query.exec();
}

bool UserDataBase::getMealTime(int userId, QTime* breakfast, QTime* lunch, QTime* dinner) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("SELECT brkfast, lunch, dinner FROM tb_mealtime_rec WHERE (user_id = :UID)");
  query.bindValue(":UID", userId, QSql::In);
  query.exec();
  if (!query.next()) return false;
  const QSqlRecord row = query.record();
  if (!breakfast) return false;
  *breakfast = TimeOf(row.value("brkfast").toInt());
  if (!lunch) return false;
  *lunch = TimeOf(row.value("lunch").toInt());
  if (!dinner) return false;
  *dinner = TimeOf(row.value("dinner").toInt());
  return true;
}

bool UserDataBase::deleteMealTime(int userId) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("DELETE FROM tb_mealtime_rec WHERE (user_id=:UID)");
  query.bindValue(":UID", userId, QSql::In);
  return query.exec();
}
