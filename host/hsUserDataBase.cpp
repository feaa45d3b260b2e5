// UserDataBase: the suite's user database, statement by statement. UI thread.
#include "host/hsUserDataBase.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "standins/lcommon/lcCommon.h"

namespace {

// Times of day are stored as seconds from midnight.
int SecondsOf(const QTime& t) { return QTime(0, 0).secsTo(t); }
// The reverse of SecondsOf: 27000 gives 07:30:00. addSecs wraps at midnight, so 86400 comes back
// as 00:00, and a column that is null or not a number reads as 0, also 00:00. An invalid QTime is
// stored as 0 too, because secsTo gives 0 for it, so "not set" and midnight look the same once
// stored.
QTime TimeOf(int seconds) { return QTime(0, 0).addSecs(seconds); }

// The send switch goes in as its character code, an integer: a character
// bound as such is stored as a one-character text, which reads back as true
// even for code 0.
QVariant SendValue(QChar send) { return QVariant(static_cast<int>(send.unicode())); }

// Dates are stored as Julian day numbers (64 bits wide in Qt 5).
QVariant DateValue(const QDate& d) { return QVariant(static_cast<qlonglong>(d.toJulianDay())); }

// Shared by the INSERT and the UPDATE of the limits, so both statements must use exactly these
// placeholder names. The row's user is the userId argument; l.userId is not looked at. The limits
// go in as given, with no check that a minimum lies below its maximum.
void BindLimits(QSqlQuery& query, int userId, const MeasureStandard& l) {
  query.bindValue(":UID", userId, QSql::In);
  query.bindValue(":DIAMIN", l.diaMin, QSql::In);
  query.bindValue(":DIAMAX", l.diaMax, QSql::In);
  query.bindValue(":SYSMIN", l.sysMin, QSql::In);
  query.bindValue(":SYSMAX", l.sysMax, QSql::In);
  query.bindValue(":FASTINGMIN", l.fastingMin, QSql::In);
  query.bindValue(":FASTINGMAX", l.fastingMax, QSql::In);
  query.bindValue(":PP2MIN", l.pp2Min, QSql::In);
  query.bindValue(":PP2MAX", l.pp2Max, QSql::In);
  query.bindValue(":ETCMIN", l.etcMin, QSql::In);
  query.bindValue(":ETCMAX", l.etcMax, QSql::In);
}

// Serves both history statements in the way BindLimits serves the limits: binding is by name, so
// the order here is free, and h.userId is ignored in favour of the argument.
void BindHistory(QSqlQuery& query, int userId, const MeasureHistory& h) {
  query.bindValue(":UID", userId, QSql::In);
  query.bindValue(":DOCCD", h.docCd, QSql::In);
  query.bindValue(":MUNJIN", h.munjin, QSql::In);
  query.bindValue(":BPNORMALGB", h.bpNormalGb, QSql::In);
  query.bindValue(":BPRESULTNO", h.bpResultNo, QSql::In);
  query.bindValue(":BSNORMALGB", h.bsNormalGb, QSql::In);
  query.bindValue(":BSRESULTNO", h.bsResultNo, QSql::In);
}

// Reads by the aliases that kSelectUser and kSelectUsers give their columns, so an alias changed
// there must change here as well. A name the row lacks yields an invalid QVariant, which turns
// into 0 or an empty string without any error.
void Fill(const QSqlRecord& row, UserRecord* record) {
  record->userId = row.value("UID").toInt();
  record->name = row.value("NAME").toString();
  record->password = row.value("PWD").toString();
  // Whatever was stored comes back as code 0 or 1: a send switch written with code 5 is read as 1.
  record->send = QChar(row.value("SEND").toBool() ? 1 : 0);
  record->ssn = row.value("SSN").toString();
  // toLongLong keeps the full width that DateValue wrote. An invalid QDate has a day number far
  // outside the int range, and only the 64-bit value turns back into an invalid date.
  record->birth = QDate::fromJulianDay(row.value("BIRTH").toLongLong());
  record->gender = row.value("GENDER").toInt();
}

// The "COUNT" of the first row, else `none`.
int CountOf(QSqlQuery& query, int none) {
  // next() is false on a query whose exec() failed, so callers may skip the result of exec() and
  // still get `none` here.
  int count = none;
  if (query.next()) count = query.record().value("COUNT").toInt();
  return count;
}

// The "COUNT" of a per-user count statement: -1 when it failed or gave no row.
int UserCount(QSqlQuery& query) {
  // Checked before reading so that a failure stays apart from a true count of 0.
  if (!query.exec()) return -1;
  return CountOf(query, -1);
}

// The column aliases are the contract with Fill; kSelectUsers must carry the same set.
const char* const kSelectUser =
    "SELECT user_id as UID, nm as NAME, pwd as PWD, rrn as SSN, measure_send_set as SEND, birth as BIRTH, "
    "gender as GENDER FROM tb_user WHERE (user_id = :UID)";
// The order by user_id gives getUserList a stable sequence from call to call.
const char* const kSelectUsers =
    "SELECT user_id as UID, nm as NAME, pwd as PWD, rrn as SSN, measure_send_set as SEND, birth as BIRTH, "
    "gender as GENDER FROM tb_user ORDER BY user_id";

}  // namespace

// The database handle starts out without a connection, so isOpen() is false and the methods below
// refuse their work until openDataBase succeeds.
UserDataBase::UserDataBase() = default;

// QSqlDatabase handles share their connection, so this close is also seen by other handles of the
// same connection name.
UserDataBase::~UserDataBase() {
  if (database.isOpen()) database.close();
}

// May be called again to switch files: the current connection is closed first, since the
// assignment below drops this object's handle to it. The name has to be set before open(), which
// is when the driver uses it. After a false return isOpen() is false as well.
bool UserDataBase::openDataBase(QString path, QString connectionName) {
  if (database.isOpen()) database.close();
  database = getSqlDataBase(connectionName);
  database.setDatabaseName(path);
  return database.open();
}

bool UserDataBase::isOpen() const { return database.isOpen(); }

// The statements below start no transaction of their own. A caller that changes several tables for
// one user wraps the calls in transaction() and commit(), or rollback() when one of them returns
// false. All three return false without touching the driver when the database is closed.
bool UserDataBase::transaction() { return isOpen() && database.transaction(); }
bool UserDataBase::rollback() { return isOpen() && database.rollback(); }
bool UserDataBase::commit() { return isOpen() && database.commit(); }

// False covers a null record, a closed database, a failed statement and an unknown id alike; in
// each case *record is left as it was.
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
  // Cleared before the query runs, so a failed statement leaves an empty list, while a closed
  // database leaves the caller's list alone. An empty table gives true with an empty list.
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

// The database does the comparison, so the password must come in the same form that insertUser,
// updateUser or setPassword was given. An unknown user, a wrong password, a closed database and a
// failed statement all give false.
bool UserDataBase::checkPassword(int userId, QString password) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("SELECT count(pwd) as COUNT FROM tb_user WHERE (user_id = :UID) AND (pwd = :PWD)");
  query.bindValue(":UID", userId, QSql::In);
  query.bindValue(":PWD", password, QSql::In);
  // The result can be ignored: after a failure CountOf finds no row and returns 0, which means no
  // match.
  query.exec();
  return CountOf(query, 0) > 0;
}

// False also stands for a closed database or a failed query, so it does not prove that the id is
// free.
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

// Returns 0 for no match, a closed database or a failed query, so 0 must not be taken for a user's
// id. If several rows share the value, the first one delivered wins, and without an ORDER BY which
// one that is stays open.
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

// Gives 0 on failure too, unlike the per-user counts further down, which report a failed statement
// as -1.
int UserDataBase::userCount() {
  if (!isOpen()) return 0;
  QSqlQuery query(database);
  query.prepare("SELECT count(user_id) as COUNT FROM tb_user");
  query.exec();
  return CountOf(query, 0);
}

// The column list leaves out user_id, so user.userId is ignored and the new id is not handed back.
// getUserIdBySsn can look it up afterwards by user.ssn.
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

// Replaces every column listed, the password included, so start from a record filled by getUser
// and change only what should differ. True means that the statement ran: an id without a row
// changes nothing and still gives true.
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

// Touches only pwd, which spares the caller loading and rewriting the whole record as updateUser
// needs. An unknown id also returns true.
bool UserDataBase::setPassword(int userId, QString password) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("UPDATE tb_user SET pwd=:PWD WHERE (user_id=:UID)");
  query.bindValue(":UID", userId, QSql::In);
  query.bindValue(":PWD", password, QSql::In);
  return query.exec();
}

// Its statement names only tb_user. Meal times, alarms, limits and history have their own delete
// methods, to be called for the same userId.
bool UserDataBase::deleteUser(int userId) { return deleteUserRow(userId); }

bool UserDataBase::deleteUserRow(int userId) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("DELETE FROM tb_user WHERE (user_id=:UID)");
  query.bindValue(":UID", userId, QSql::In);
  return query.exec();
}

// Adds a row and does not look for an existing one; updateMealTime is the call for a user who
// already has a row. Each time is stored in whole seconds, 12:30 as 45000, and milliseconds are
// lost.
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

// With no row for the user nothing is stored, yet the result is true; getMealTime tells beforehand
// whether a row exists.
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
  // Also catches a failed exec(), since next() is then false. The outputs are still untouched at
  // this point.
  if (!query.next()) return false;
  const QSqlRecord row = query.record();
  // The three pointers are checked one at a time, each just before its write. With a null lunch,
  // *breakfast is already set when false is returned, so pass all three and use them only after
  // true.
  if (!breakfast) return false;
  *breakfast = TimeOf(row.value("brkfast").toInt());
  if (!lunch) return false;
  *lunch = TimeOf(row.value("lunch").toInt());
  if (!dinner) return false;
  *dinner = TimeOf(row.value("dinner").toInt());
  return true;
}

// Deleting where no row exists still succeeds; false means a closed database or a failed
// statement.
bool UserDataBase::deleteMealTime(int userId) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("DELETE FROM tb_mealtime_rec WHERE (user_id=:UID)");
  query.bindValue(":UID", userId, QSql::In);
  return query.exec();
}

// The row's seq is not set here and not returned, though updateAlarm needs it to find the row.
bool UserDataBase::insertAlarm(int userId, int type, QTime time) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("INSERT INTO tb_AlarmData (user_id, type, time) VALUES ( :UID, :TYPE, :TIME )");
  query.bindValue(":UID", userId, QSql::In);
  query.bindValue(":TYPE", type, QSql::In);
  query.bindValue(":TIME", SecondsOf(time), QSql::In);
  return query.exec();
}

// The row is found by seq alone and user_id is among the columns written, so passing another
// userId moves the alarm to that user.
bool UserDataBase::updateAlarm(int userId, int seq, int type, QTime time) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("UPDATE tb_AlarmData SET user_id=:UID, type=:TYPE, time=:TIME WHERE (seq = :SEQ)");
  query.bindValue(":UID", userId, QSql::In);
  query.bindValue(":TYPE", type, QSql::In);
  query.bindValue(":TIME", SecondsOf(time), QSql::In);
  query.bindValue(":SEQ", seq, QSql::In);
  return query.exec();
}

// Removes the user's alarms of every type; deleteAlarmsOfType narrows it to one.
bool UserDataBase::deleteAlarms(int userId) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("DELETE FROM tb_AlarmData WHERE (user_id=:MID)");
  query.bindValue(":MID", userId, QSql::In);
  return query.exec();
}

bool UserDataBase::deleteAlarmsOfType(int userId, int type) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("DELETE FROM tb_AlarmData WHERE (user_id=:UID) AND (type=:TYPE)");
  query.bindValue(":UID", userId, QSql::In);
  query.bindValue(":TYPE", type, QSql::In);
  return query.exec();
}

// The times come in ascending order because seconds from midnight sort as numbers: 28800 (08:00)
// before 72000 (20:00).
bool UserDataBase::getAlarmTimes(int userId, int type, QList<QTime>* times) {
  if (!times) return false;
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("SELECT time FROM tb_AlarmData WHERE (user_id=:UID) AND (type=:TYPE) ORDER BY time ASC");
  query.bindValue(":UID", userId, QSql::In);
  query.bindValue(":TYPE", type, QSql::In);
  if (!query.exec()) return false;
  // Cleared only once the query has run, so on a false return the caller's list keeps its old
  // contents, unlike in getUserList.
  times->clear();
  while (query.next()) times->append(TimeOf(query.record().value("time").toInt()));
  return true;
}

// Finds the first alarm strictly after the given time, and wraps round to the start of the day if
// there is none. With alarms at 08:00 and 20:00, "after 08:00" gives 20:00 and "after 21:00" gives
// 08:00. Nothing marks the wrap; a caller sees it by *time not being later than `after`. A single
// alarm at 08:00 asked for "after 08:00" returns itself.
bool UserDataBase::getNextAlarm(int userId, QTime after, int* type, QTime* time) {
  // Returning here or on a closed database leaves both outputs untouched. Later failures set *type
  // to -1 and *time to 00:00.
  if (!type || !time) return false;
  if (!isOpen()) return false;
  *time = QTime(0, 0);
  QSqlQuery query(database);
  query.prepare(
      "SELECT type, time FROM tb_AlarmData WHERE (user_id=:UID) AND (time > :TIME) ORDER BY time ASC LIMIT 1");
  query.bindValue(":UID", userId, QSql::In);
  // The comparison is a strict ">", so an alarm that has just gone off can be passed as `after`
  // without being found again at once. Other alarms set for that same second are passed over too.
  query.bindValue(":TIME", SecondsOf(after), QSql::In);
  if (!query.exec()) {
    *type = -1;
    return false;
  }
  if (!query.next()) {
    // Nothing later today: the day's first alarm is the next one due.
    query.clear();
    query.prepare("SELECT type, time FROM tb_AlarmData WHERE (user_id=:UID) ORDER BY time ASC LIMIT 1");
    // Bound again because the new statement starts without values; :TIME has no place in it.
    query.bindValue(":UID", userId, QSql::In);
    // Reached without a row only if the user has no alarms at all or a statement failed; the
    // result does not tell the two apart.
    if (!query.exec() || !query.next()) {
      *type = -1;
      return false;
    }
  }
  const QSqlRecord row = query.record();
  *type = row.value("type").toInt();
  *time = TimeOf(row.value("time").toInt());
  return true;
}

// In the statement the VALUES pair with the columns by position, so a new limit needs its column
// and placeholder at the same place in both lists, plus a line in BindLimits and one in
// getMeasureStandard.
bool UserDataBase::insertMeasureStandard(int userId, const MeasureStandard& limits) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare(
      "INSERT INTO tb_measure_distc_stand (user_id, diatlc_minval, diatlc_maxval, systl_minval, systl_maxval, "
      "fasting_gluco_minval, fasting_gluco_maxval, pp2h_gluco_minval, pp2h_gluco_maxval, etc_gluco_minval, "
      "etc_gluco_maxval) VALUES (:UID, :DIAMIN, :DIAMAX, :SYSMIN, :SYSMAX, :FASTINGMIN, :FASTINGMAX, :PP2MIN, "
      ":PP2MAX, :ETCMIN, :ETCMAX)");
  BindLimits(query, userId, limits);
  return query.exec();
}

// Writes all ten limits at once, so fill `limits` from getMeasureStandard before changing a single
// one. True does not mean that a row existed.
bool UserDataBase::updateMeasureStandard(int userId, const MeasureStandard& limits) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare(
      "UPDATE tb_measure_distc_stand SET diatlc_minval=:DIAMIN, diatlc_maxval=:DIAMAX, systl_minval=:SYSMIN, "
      "systl_maxval=:SYSMAX, fasting_gluco_minval=:FASTINGMIN, fasting_gluco_maxval=:FASTINGMAX, "
      "pp2h_gluco_minval=:PP2MIN, pp2h_gluco_maxval=:PP2MAX, etc_gluco_minval=:ETCMIN, etc_gluco_maxval=:ETCMAX "
      "WHERE (user_id = :UID)");
  BindLimits(query, userId, limits);
  return query.exec();
}

// Leaves `limits` as it was when it returns false, so a caller may put defaults in first.
bool UserDataBase::getMeasureStandard(int userId, MeasureStandard& limits) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("SELECT * FROM tb_measure_distc_stand WHERE (user_id = :UID)");
  query.bindValue(":UID", userId, QSql::In);
  query.exec();
  if (!query.next()) return false;
  // The statement is a SELECT *, so the fields are picked by column name and the table's column
  // order does not matter. A null column reads as 0.
  const QSqlRecord row = query.record();
  limits.userId = row.value("user_id").toInt();
  limits.diaMax = row.value("diatlc_maxval").toInt();
  limits.diaMin = row.value("diatlc_minval").toInt();
  limits.sysMax = row.value("systl_maxval").toInt();
  limits.sysMin = row.value("systl_minval").toInt();
  limits.fastingMax = row.value("fasting_gluco_maxval").toInt();
  limits.fastingMin = row.value("fasting_gluco_minval").toInt();
  limits.pp2Max = row.value("pp2h_gluco_maxval").toInt();
  limits.pp2Min = row.value("pp2h_gluco_minval").toInt();
  limits.etcMax = row.value("etc_gluco_maxval").toInt();
  limits.etcMin = row.value("etc_gluco_minval").toInt();
  return true;
}

bool UserDataBase::deleteMeasureStandard(int userId) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("DELETE FROM tb_measure_distc_stand WHERE (user_id=:UID)");
  query.bindValue(":UID", userId, QSql::In);
  return query.exec();
}

// Three kinds of result: -1 for a failed statement, 0 for no row or a closed database, otherwise
// the number of rows. Compare with > 0, since -1 would pass as true in a plain test.
int UserDataBase::measureStandardCount(int userId) {
  if (!isOpen()) return 0;
  QSqlQuery query(database);
  query.prepare("SELECT count(user_id) as COUNT FROM tb_measure_distc_stand WHERE (user_id = :UID)");
  query.bindValue(":UID", userId, QSql::In);
  return UserCount(query);
}

// Adds a further row without checking for one; measureHistoryCount tells whether
// updateMeasureHistory is the right call instead.
bool UserDataBase::insertMeasureHistory(int userId, const MeasureHistory& history) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare(
      "INSERT INTO tb_user_measure_hist (user_id, fdoc_cd, quest_conts_cd, hyprt_div, bp_rule_srno, gluco_div, "
      "gluco_rule_srno) VALUES (:UID, :DOCCD, :MUNJIN, :BPNORMALGB, :BPRESULTNO, :BSNORMALGB, :BSRESULTNO)");
  BindHistory(query, userId, history);
  return query.exec();
}

// The condition is the user alone, so if the user has several rows, all of them get the same
// values.
bool UserDataBase::updateMeasureHistory(int userId, const MeasureHistory& history) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare(
      "UPDATE tb_user_measure_hist SET fdoc_cd=:DOCCD, quest_conts_cd=:MUNJIN, hyprt_div=:BPNORMALGB, "
      "bp_rule_srno=:BPRESULTNO, gluco_div=:BSNORMALGB, gluco_rule_srno=:BSRESULTNO WHERE (user_id = :UID)");
  BindHistory(query, userId, history);
  return query.exec();
}

// Reads one row, with no ORDER BY to choose it, so the result is definite only while the user has
// a single row.
bool UserDataBase::getMeasureHistory(int userId, MeasureHistory& history) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("SELECT * FROM tb_user_measure_hist WHERE (user_id = :UID)");
  query.bindValue(":UID", userId, QSql::In);
  query.exec();
  if (!query.next()) return false;
  const QSqlRecord row = query.record();
  history.userId = row.value("user_id").toInt();
  history.docCd = row.value("fdoc_cd").toInt();
  history.munjin = row.value("quest_conts_cd").toString();
  history.bpNormalGb = row.value("hyprt_div").toString();
  history.bpResultNo = row.value("bp_rule_srno").toInt();
  history.bsNormalGb = row.value("gluco_div").toString();
  history.bsResultNo = row.value("gluco_rule_srno").toInt();
  return true;
}

// Removes every history row of the user, and returns true even if there was none.
bool UserDataBase::deleteMeasureHistory(int userId) {
  if (!isOpen()) return false;
  QSqlQuery query(database);
  query.prepare("DELETE FROM tb_user_measure_hist WHERE (user_id=:UID)");
  query.bindValue(":UID", userId, QSql::In);
  return query.exec();
}

// Same results as measureStandardCount: a closed database counts as 0, and only a statement that
// failed gives -1.
int UserDataBase::measureHistoryCount(int userId) {
  if (!isOpen()) return 0;
  QSqlQuery query(database);
  query.prepare("SELECT count(user_id) as COUNT FROM tb_user_measure_hist WHERE (user_id = :UID)");
  query.bindValue(":UID", userId, QSql::In);
  return UserCount(query);
}
