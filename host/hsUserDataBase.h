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

// One tb_measure_distc_stand row: a user's limits (maximum before minimum).
struct MeasureStandard {
  int userId = 0;
  int fastingMax = 0;
  int fastingMin = 0;
  int pp2Max = 0;
  int pp2Min = 0;
  int etcMax = 0;
  int etcMin = 0;
  int diaMax = 0;
  int diaMin = 0;
  int sysMax = 0;
  int sysMin = 0;
};

// One tb_user_measure_hist row.
struct MeasureHistory {
  int userId = 0;
  QString munjin;      // quest_conts_cd
  QString bpNormalGb;  // hyprt_div
  QString bsNormalGb;  // gluco_div
  int bpResultNo = 0;  // bp_rule_srno
  int bsResultNo = 0;  // gluco_rule_srno
  int docCd = 0;       // fdoc_cd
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

  // tb_AlarmData: a type and a time of day per alarm.
  bool insertAlarm(int userId, int type, QTime time);
  bool updateAlarm(int userId, int seq, int type, QTime time);
  bool deleteAlarms(int userId);
  bool deleteAlarmsOfType(int userId, int type);
  bool getAlarmTimes(int userId, int type, QList<QTime>* times);
  // The user's first alarm later in the day than `after`, else the day's
  // earliest; type -1 and midnight when the user has none.
  bool getNextAlarm(int userId, QTime after, int* type, QTime* time);

  // tb_measure_distc_stand.
  bool insertMeasureStandard(int userId, const MeasureStandard& limits);
  bool updateMeasureStandard(int userId, const MeasureStandard& limits);
  bool getMeasureStandard(int userId, MeasureStandard& limits);
  bool deleteMeasureStandard(int userId);
  int measureStandardCount(int userId);  // 0 closed, -1 failed

  // tb_user_measure_hist.
  bool insertMeasureHistory(int userId, const MeasureHistory& history);
  bool updateMeasureHistory(int userId, const MeasureHistory& history);
  bool getMeasureHistory(int userId, MeasureHistory& history);
  bool deleteMeasureHistory(int userId);
  int measureHistoryCount(int userId);  // 0 closed, -1 failed

 private:
  QSqlDatabase database;
};
