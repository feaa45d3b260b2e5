// The user database accessor over real SQLite files: the tables are made and
// checked with Python's sqlite3, the accessor reads and writes them.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <functional>
#include <tuple>
#include <vector>
#include <string>

#include "host/hsUserDataBase.h"
#include "standins/lcommon/lcCommon.h"
#include "tests/host/cases/host_support.h"

namespace {

// The suite's two tables as the statements need them; the switch column's
// declared type varies (the suite's schema is not ours).
std::string Schema(const std::string& sendType) {
  // The result is Python source, not bare SQL: two c.execute calls, each ending in a newline so
  // that a caller can append more statements. sendType is pasted in as it stands and may carry
  // constraints, as "BOOLEAN NOT NULL DEFAULT 0" does, but a single quote in it would end the
  // Python literal.
  return "c.execute('CREATE TABLE tb_user (user_id INTEGER PRIMARY KEY AUTOINCREMENT, nm TEXT, pwd TEXT, rrn TEXT, "
         "measure_send_set " +
         sendType +
         ", birth INTEGER, gender INTEGER)')\n"
         "c.execute('CREATE TABLE tb_mealtime_rec (user_id INTEGER, brkfast INTEGER, lunch INTEGER, dinner INTEGER)')\n";
}

// Runs Python over the database file `c` (a connection) and `path`;
// answers the first line printed.
std::string Py(const std::string& path, const std::string& body) {
  // The path goes into a single-quoted Python literal, so it must hold no quote or backslash. The
  // body is followed directly by db.commit(), so it has to end in a newline. A statement that
  // raises skips the commit.
  std::string program = "import sqlite3, datetime, json\npath = '" + path +
                        "'\ndb = sqlite3.connect(path)\nc = db.cursor()\n" + body + "db.commit()\ndb.close()\n";
  // Starts as a failure, so the check below also fails if RunPython leaves it unset.
  int code = -1;
  std::string line = hosttest::RunPython(program, &code);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns a
  // string. The program text is printed to show which script failed.
  EXPECT_EQ(code, 0) << program;
  return line;
}

// Googletest builds a new fixture for each test, so each has its own folder and path. SetUp only
// composes the path; Make creates the tables and has to run before Open in tests that use them.
// Accessors are locals of the test bodies, so they are destroyed before dir_.
class UserDb : public ::testing::Test {
 protected:
  void SetUp() override {
    hosttest::App();
    path_ = dir_.path() + "/QM730.db3";
  }
  // Creates the tables first, then runs the rows, which may be any further Python statements, more
  // tables included. The CREATE statements have no IF NOT EXISTS, so a second call on the same
  // path fails.
  void Make(const std::string& rows = "", const std::string& sendType = "BOOLEAN") {
    Py(path_, Schema(sendType) + rows);
  }
  bool Open(UserDataBase& db) { return db.openDataBase(QString::fromStdString(path_), QString()); }

  peer::TempDir dir_;
  std::string path_;
};

// Birth dates are stored as Julian day numbers. For 1980-01-01, toordinal() is 722815, and adding
// 1721425 gives 2444240. SQLite's julianday() counts midnight as 2444239.5, hence the + 0.5 in the
// cross-check. User 7 goes in before user 3, so insertion order differs from id order, and user 3
// is born one day later, on 2 January.
const char* const kTwoUsers =
    "b = datetime.date(1980, 1, 1).toordinal() + 1721425\n"
    "c.execute('SELECT CAST(julianday(\\'1980-01-01\\') + 0.5 AS INTEGER)')\n"
    "assert c.fetchone()[0] == b\n"
    "c.execute('INSERT INTO tb_user (user_id, nm, pwd, rrn, measure_send_set, birth, gender) VALUES "
    "(7, ?, \\'secret\\', \\'800101-1\\', 1, ?, 1)', ('\\ud64d\\uae38\\ub3d9', b))\n"
    "c.execute('INSERT INTO tb_user (user_id, nm, pwd, rrn, measure_send_set, birth, gender) VALUES "
    "(3, \\'Kim\\', \\'pw\\', \\'900202-2\\', 0, ?, 2)', (b + 1,))\n";

TEST_F(UserDb, GetUserReadsTheRowByItsAliases) {
  Make(kTwoUsers);
  UserDataBase db;
  ASSERT_TRUE(Open(db));
  UserRecord r;
  ASSERT_TRUE(db.getUser(7, &r));
  EXPECT_EQ(r.userId, 7);
  EXPECT_EQ(r.name, QString::fromUtf8("\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99"));
  EXPECT_EQ(r.password, "secret");
  EXPECT_EQ(r.ssn, "800101-1");
  // QChar(1) is the character with code 1, not the digit '1' (code 49). The integer in the column
  // becomes the character's code.
  EXPECT_EQ(r.send, QChar(1));
  EXPECT_EQ(r.birth, QDate(1980, 1, 1));
  EXPECT_EQ(r.gender, 1);
  // No row: false, the record as it was.
  UserRecord before = r;
  EXPECT_FALSE(db.getUser(99, &r));
  EXPECT_EQ(r.userId, before.userId);
  EXPECT_EQ(r.name, before.name);
  EXPECT_FALSE(db.getUser(7, nullptr));
}

TEST_F(UserDb, UserListIsReplacedAndOrderedById) {
  Make(kTwoUsers);
  UserDataBase db;
  ASSERT_TRUE(Open(db));
  QList<UserRecord> list;
  // A leftover entry, so that a getUserList that appended instead of replacing would give three
  // rows and fail the size check.
  UserRecord stale;
  stale.userId = 42;
  list.append(stale);
  ASSERT_TRUE(db.getUserList(&list));
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].userId, 3);
  EXPECT_EQ(list[0].send, QChar(0));
  EXPECT_EQ(list[0].birth, QDate(1980, 1, 2));
  EXPECT_EQ(list[1].userId, 7);
  EXPECT_FALSE(db.getUserList(nullptr));
  // An empty table: true and an empty list.
  Py(path_, "c.execute('DELETE FROM tb_user')\n");
  // The accessor's connection has stayed open while Python deleted and committed through its own,
  // so this also shows that each query reads the file's current content.
  ASSERT_TRUE(db.getUserList(&list));
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(db.userCount(), 0);
}

TEST_F(UserDb, CountsAndLookUps) {
  Make(kTwoUsers);
  UserDataBase db;
  ASSERT_TRUE(Open(db));
  // Every operation is wrapped to return int, so that yes/no answers, ids and counts fit one
  // table. The near misses matter: "Secret" differs only in case, "secret" is user 7's password
  // tried on user 3, and "900202" is only a prefix of a stored value. An unknown ssn gives id 0.
  struct Case {
    const char* name;
    std::function<int()> op;
    int expected;
  } cases[] = {
      {"password right", [&] { return int(db.checkPassword(7, "secret")); }, 1},
      {"password wrong", [&] { return int(db.checkPassword(7, "Secret")); }, 0},
      {"password of another", [&] { return int(db.checkPassword(3, "secret")); }, 0},
      {"password no row", [&] { return int(db.checkPassword(99, "secret")); }, 0},
      {"hasUser", [&] { return int(db.hasUser(3)); }, 1},
      {"hasUser no row", [&] { return int(db.hasUser(4)); }, 0},
      {"hasSsn", [&] { return int(db.hasSsn("900202-2")); }, 1},
      {"hasSsn no row", [&] { return int(db.hasSsn("900202")); }, 0},
      {"id by ssn", [&] { return db.getUserIdBySsn("800101-1"); }, 7},
      {"id by unknown ssn", [&] { return db.getUserIdBySsn("nobody"); }, 0},
      {"count", [&] { return db.userCount(); }, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.op(), c.expected) << c.name;
  }
}

TEST_F(UserDb, InsertUpdateAndDeleteAreSeenBySqlite) {
  Make(kTwoUsers);
  UserDataBase db;
  ASSERT_TRUE(Open(db));
  UserRecord u;
  u.userId = 500;  // not used: the table assigns the id
  u.name = "Lee";
  u.password = "pw1";
  u.ssn = "750615-1";
  u.send = QChar(1);
  u.birth = QDate(1975, 6, 15);
  u.gender = 2;
  ASSERT_TRUE(db.insertUser(u));
  // The id is looked up again through the ssn, because insertUser returns only success. The
  // highest id so far is 7, so AUTOINCREMENT assigns 8 and the 500 set above has no effect.
  const int id = db.getUserIdBySsn("750615-1");
  EXPECT_EQ(id, 8);
  // The last two columns are comparisons, each 1 when the stored birth equals the Julian day
  // computed by SQLite and by Python, 2442579 for this date. The rows are printed as JSON because
  // Py answers just one line.
  EXPECT_EQ(Py(path_,
               "o = datetime.date(1975, 6, 15).toordinal() + 1721425\n"
               "c.execute('SELECT user_id, nm, pwd, measure_send_set, gender, "
               "birth = CAST(julianday(\\'1975-06-15\\') + 0.5 AS INTEGER), birth = ? "
               "FROM tb_user WHERE rrn = \\'750615-1\\'', (o,))\n"
               "print(json.dumps(c.fetchall()))\n"),
            "[[8, \"Lee\", \"pw1\", 1, 2, 1, 1]]");

  // Unlike the insert, the update finds its row by userId, so the assigned id has to be filled in
  // first.
  u.userId = id;
  u.name = "Lee2";
  u.send = QChar(0);
  u.birth = QDate(1975, 6, 16);
  ASSERT_TRUE(db.updateUser(u));
  ASSERT_TRUE(db.setPassword(id, "pw2"));
  EXPECT_TRUE(db.checkPassword(id, "pw2"));
  UserRecord back;
  ASSERT_TRUE(db.getUser(id, &back));
  EXPECT_EQ(back.name, "Lee2");
  EXPECT_EQ(back.send, QChar(0));
  EXPECT_EQ(back.birth, QDate(1975, 6, 16));
  // An UPDATE that matches no row is not an SQL error, so true means that the statement ran, not
  // that a row changed. A caller that needs to know has to ask hasUser.
  EXPECT_TRUE(db.updateUser(UserRecord{"x", 999, "", "", QChar(0), QDate(2000, 1, 1), 0}));  // no row: still true
  EXPECT_TRUE(db.deleteUser(id));
  EXPECT_FALSE(db.hasUser(id));
  EXPECT_TRUE(db.deleteUserRow(id));  // nothing left to delete: still true
  EXPECT_EQ(Py(path_, "c.execute('SELECT count(*) FROM tb_user')\nprint(c.fetchone()[0])\n"), "2");
}

// A character bound as such goes in as text: code 0 as NULL (refused by a
// NOT NULL column) and code 1 as the control character U+0001, neither of
// them the 0 or 1 that the column's other writers store and compare. The
// accessor binds the code as an integer.
TEST_F(UserDb, SendSwitchRoundTrips) {
  // The expected values follow SQLite's column affinity. BOOLEAN and INTEGER columns keep the
  // bound integer, while CHAR(1) has text affinity and turns 0 into "0". U+0001 does not look like
  // a number, so it stays text in every column type. In the NOT NULL case the r0 row is missing,
  // because its NULL was refused.
  struct Case {
    const char* type;
    const char* stored;  // what SQLite holds for the accessor's 0 and 1
    const char* raw;     // what it holds for the character binding
  } cases[] = {
      {"BOOLEAN", "[[\"s0\", 0, \"integer\"], [\"s1\", 1, \"integer\"]]",
       "[[\"r0\", null, \"null\"], [\"r1\", \"\\u0001\", \"text\"]]"},
      {"INTEGER", "[[\"s0\", 0, \"integer\"], [\"s1\", 1, \"integer\"]]",
       "[[\"r0\", null, \"null\"], [\"r1\", \"\\u0001\", \"text\"]]"},
      {"CHAR(1)", "[[\"s0\", \"0\", \"text\"], [\"s1\", \"1\", \"text\"]]",
       "[[\"r0\", null, \"null\"], [\"r1\", \"\\u0001\", \"text\"]]"},
      {"BOOLEAN NOT NULL DEFAULT 0", "[[\"s0\", 0, \"integer\"], [\"s1\", 1, \"integer\"]]",
       "[[\"r1\", \"\\u0001\", \"text\"]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Each declared type needs a new file, since Make cannot create the tables twice. The folder
    // is declared before the accessor, so the accessor is destroyed first.
    peer::TempDir fresh;
    path_ = fresh.path() + "/QM730.db3";
    Make("", c.type);
    UserDataBase db;
    ASSERT_TRUE(Open(db));
    for (int code : {0, 1}) {
      // Uses the same null connection name that Open passed. The result of exec() is left
      // unchecked because the NOT NULL column is expected to refuse code 0; the rows read back
      // below tell what was stored.
      QSqlQuery q(getSqlDataBase(QString()));
      q.prepare("INSERT INTO tb_user (rrn, measure_send_set) VALUES (:SSN, :SEND)");
      q.bindValue(":SSN", QString("r%1").arg(code));
      q.bindValue(":SEND", QVariant(QChar(code)));
      q.exec();
      UserRecord u;
      u.ssn = QString("s%1").arg(code);
      u.send = QChar(code);
      u.birth = QDate(2001, 2, 3);
      ASSERT_TRUE(db.insertUser(u));
      UserRecord back;
      ASSERT_TRUE(db.getUser(db.getUserIdBySsn(u.ssn), &back));
      EXPECT_EQ(back.send, QChar(code)) << code;
    }
    const std::string select =
        "c.execute('SELECT rrn, measure_send_set, typeof(measure_send_set) FROM tb_user WHERE rrn LIKE ? "
        "ORDER BY rrn', (prefix + '%',))\nprint(json.dumps(c.fetchall()))\n";
    // The first letter of rrn separates the two writers: s for rows from the accessor, r for rows
    // with the character bound directly.
    EXPECT_EQ(Py(path_, "prefix = 's'\n" + select), c.stored);
    EXPECT_EQ(Py(path_, "prefix = 'r'\n" + select), c.raw);
    // The suite's own comparisons find the accessor's rows.
    EXPECT_EQ(Py(path_, "c.execute('SELECT rrn FROM tb_user WHERE measure_send_set = 1')\n"
                        "print(json.dumps(c.fetchall()))\n"),
              "[[\"s1\"]]");
  }
}

TEST_F(UserDb, MealTimesAreSecondsFromMidnight) {
  Make();
  UserDataBase db;
  ASSERT_TRUE(Open(db));
  // 0:01:30 is 90 seconds and noon is 12 * 3600 = 43200. Midnight is stored as 0, an ordinary
  // value that reads back as a valid time and not as a missing meal.
  ASSERT_TRUE(db.insertMealTime(7, QTime(0, 1, 30), QTime(12, 0), QTime(0, 0)));
  EXPECT_EQ(Py(path_, "c.execute('SELECT user_id, brkfast, lunch, dinner FROM tb_mealtime_rec')\n"
                      "print(json.dumps(c.fetchall()))\n"),
            "[[7, 90, 43200, 0]]");
  QTime b, l, d;
  ASSERT_TRUE(db.getMealTime(7, &b, &l, &d));
  EXPECT_EQ(b, QTime(0, 1, 30));
  EXPECT_EQ(l, QTime(12, 0));
  EXPECT_EQ(d, QTime(0, 0));
  // 7:30 is 27000 seconds, 12:30 is 45000, and 23:59:59 is 86399, the last second of a day.
  ASSERT_TRUE(db.updateMealTime(7, QTime(7, 30), QTime(12, 30), QTime(23, 59, 59)));
  EXPECT_EQ(Py(path_, "c.execute('SELECT brkfast, lunch, dinner FROM tb_mealtime_rec WHERE user_id = 7')\n"
                      "print(json.dumps(c.fetchall()))\n"),
            "[[27000, 45000, 86399]]");
  // A null lunch: breakfast written, dinner untouched, false.
  QTime b2, d2(1, 2, 3);
  EXPECT_FALSE(db.getMealTime(7, &b2, nullptr, &d2));
  EXPECT_EQ(b2, QTime(7, 30));
  EXPECT_EQ(d2, QTime(1, 2, 3));
  EXPECT_FALSE(db.getMealTime(8, &b, &l, &d));  // no row
  EXPECT_TRUE(db.deleteMealTime(7));
  EXPECT_FALSE(db.getMealTime(7, &b, &l, &d));
}

TEST_F(UserDb, TransactionsBracketStatements) {
  Make(kTwoUsers);
  UserDataBase db;
  ASSERT_TRUE(Open(db));
  UserRecord u;
  u.ssn = "t1";
  ASSERT_TRUE(db.transaction());
  ASSERT_TRUE(db.insertUser(u));
  ASSERT_TRUE(db.rollback());
  EXPECT_EQ(db.userCount(), 2);
  ASSERT_TRUE(db.transaction());
  ASSERT_TRUE(db.insertUser(u));
  ASSERT_TRUE(db.commit());
  // Counted through a separate connection, which sees only committed rows. The accessor's own
  // count would include the new row even without the commit.
  EXPECT_EQ(Py(path_, "c.execute('SELECT count(*) FROM tb_user')\nprint(c.fetchone()[0])\n"), "3");
}

// Never opened, or the open failed: every operation answers its closed value
// and writes no output.
TEST_F(UserDb, ClosedAccessorAnswersClosedValues) {
  // The file holds user 7 with the password "secret", so the zeros below come from the closed
  // state and not from missing data.
  Make(kTwoUsers);
  UserDataBase never;
  UserDataBase failed;
  const std::string missing = dir_.path() + "/no/such/folder/x.db3";
  // SQLite can create a missing file but not the folders above it, so this open fails.
  EXPECT_FALSE(failed.openDataBase(QString::fromStdString(missing), "failed"));
  for (UserDataBase* db : {&never, &failed}) {
    EXPECT_FALSE(db->isOpen());
    UserRecord r;
    // Marker values, here and in the list and times below, that show whether a closed accessor
    // wrote to its outputs.
    r.userId = -5;
    QList<UserRecord> list;
    list.append(r);
    QTime b(1, 1), l(2, 2), d(3, 3);
    UserRecord u;
    u.ssn = "closed";
    struct Case {
      const char* name;
      std::function<int()> op;
    } cases[] = {
        {"transaction", [&] { return int(db->transaction()); }},
        {"rollback", [&] { return int(db->rollback()); }},
        {"commit", [&] { return int(db->commit()); }},
        {"getUser", [&] { return int(db->getUser(7, &r)); }},
        {"getUserList", [&] { return int(db->getUserList(&list)); }},
        {"checkPassword", [&] { return int(db->checkPassword(7, "secret")); }},
        {"hasUser", [&] { return int(db->hasUser(7)); }},
        {"hasSsn", [&] { return int(db->hasSsn("800101-1")); }},
        {"getUserIdBySsn", [&] { return db->getUserIdBySsn("800101-1"); }},
        {"userCount", [&] { return db->userCount(); }},
        {"insertUser", [&] { return int(db->insertUser(u)); }},
        {"updateUser", [&] { return int(db->updateUser(u)); }},
        {"setPassword", [&] { return int(db->setPassword(7, "x")); }},
        {"deleteUser", [&] { return int(db->deleteUser(7)); }},
        {"deleteUserRow", [&] { return int(db->deleteUserRow(7)); }},
        {"insertMealTime", [&] { return int(db->insertMealTime(7, b, l, d)); }},
        {"updateMealTime", [&] { return int(db->updateMealTime(7, b, l, d)); }},
        {"getMealTime", [&] { return int(db->getMealTime(7, &b, &l, &d)); }},
        {"deleteMealTime", [&] { return int(db->deleteMealTime(7)); }},
    };
    // One expected value serves all: 0 stands for false, for no id and for a count of none.
    for (const Case& c : cases) EXPECT_EQ(c.op(), 0) << c.name;
    EXPECT_EQ(r.userId, -5);
    EXPECT_EQ(list.size(), 1);  // not even cleared
    EXPECT_EQ(b, QTime(1, 1));
    EXPECT_EQ(d, QTime(3, 3));
  }
  // The file is as the suite left it.
  EXPECT_EQ(Py(path_, "c.execute('SELECT count(*) FROM tb_user')\nprint(c.fetchone()[0])\n"), "2");
  EXPECT_EQ(Py(path_, "c.execute('SELECT count(*) FROM tb_mealtime_rec')\nprint(c.fetchone()[0])\n"), "0");
}

TEST_F(UserDb, ReopeningClosesTheFirstConnectionAndDestroyingCloses) {
  Make(kTwoUsers);
  const std::string second = dir_.path() + "/other.db3";
  // One user here against two in the first file, so userCount() tells which file the accessor is
  // reading.
  Py(second, Schema("BOOLEAN") + "c.execute('INSERT INTO tb_user (nm) VALUES (\\'only\\')')\n");
  {
    UserDataBase db;
    ASSERT_TRUE(db.openDataBase(QString::fromStdString(path_), "first"));
    EXPECT_EQ(db.userCount(), 2);
    ASSERT_TRUE(db.openDataBase(QString::fromStdString(second), "second"));
    // The false argument stops Qt from opening the connection during the lookup. With the default,
    // true, a closed connection would be opened again and the check would prove nothing.
    EXPECT_FALSE(QSqlDatabase::database("first", false).isOpen());
    EXPECT_TRUE(QSqlDatabase::database("second", false).isOpen());
    EXPECT_EQ(db.userCount(), 1);
  }
  EXPECT_FALSE(QSqlDatabase::database("second", false).isOpen());
}

// Passed to Make as its rows, so these tables are added to the two of Schema. The column order
// matters, because the tests read limits and history with SELECT * and compare whole rows. Alarm
// times are seconds from midnight.
const char* const kMeasureTables =
    "c.execute('CREATE TABLE tb_AlarmData (seq INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER, type INTEGER, "
    "time INTEGER)')\n"
    "c.execute('CREATE TABLE tb_measure_distc_stand (user_id INTEGER, diatlc_minval INTEGER, diatlc_maxval INTEGER, "
    "systl_minval INTEGER, systl_maxval INTEGER, fasting_gluco_minval INTEGER, fasting_gluco_maxval INTEGER, "
    "pp2h_gluco_minval INTEGER, pp2h_gluco_maxval INTEGER, etc_gluco_minval INTEGER, etc_gluco_maxval INTEGER)')\n"
    "c.execute('CREATE TABLE tb_user_measure_hist (user_id INTEGER, fdoc_cd INTEGER, quest_conts_cd TEXT, "
    "hyprt_div TEXT, bp_rule_srno INTEGER, gluco_div TEXT, gluco_rule_srno INTEGER)')\n";

TEST_F(UserDb, NextAlarmWrapsToTheDaysFirst) {
  Make(kMeasureTables);
  UserDataBase db;
  ASSERT_TRUE(Open(db));
  // The later alarm goes in first, so an answer in insertion order would be wrong. As seconds,
  // 20:00 is 72000, 8:00 is 28800 and 7:30 is 27000.
  ASSERT_TRUE(db.insertAlarm(7, 2, QTime(20, 0)));
  ASSERT_TRUE(db.insertAlarm(7, 1, QTime(8, 0)));
  ASSERT_TRUE(db.insertAlarm(8, 5, QTime(7, 30)));  // another user's
  EXPECT_EQ(Py(path_, "c.execute('SELECT seq, user_id, type, time FROM tb_AlarmData ORDER BY seq')\n"
                      "print(json.dumps(c.fetchall()))\n"),
            "[[1, 7, 2, 72000], [2, 7, 1, 28800], [3, 8, 5, 27000]]");
  // The search is strictly later than the given time: from 8:00 the answer is 20:00, not 8:00
  // itself. From 21:00 nothing is left in the day, so it wraps to 8:00. User 8's 7:30 must not
  // appear for user 7 at 7:00. User 9 has no alarms and gets false, yet type and time are still
  // written, as -1 and midnight.
  struct Case {
    int user;
    QTime after;
    bool found;
    int type;
    QTime time;
  } cases[] = {
      {7, QTime(7, 0), true, 1, QTime(8, 0)},   {7, QTime(8, 0), true, 2, QTime(20, 0)},
      {7, QTime(21, 0), true, 1, QTime(8, 0)},  {7, QTime(0, 0), true, 1, QTime(8, 0)},
      {7, QTime(19, 59, 59), true, 2, QTime(20, 0)}, {9, QTime(7, 0), false, -1, QTime(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after.toString().toStdString() + " user " + std::to_string(c.user));
    // Start values that no case expects, so an output left unwritten fails the comparison.
    int type = 99;
    QTime time(5, 5);
    EXPECT_EQ(db.getNextAlarm(c.user, c.after, &type, &time), c.found);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(time, c.time);
  }
  int type = 0;
  EXPECT_FALSE(db.getNextAlarm(7, QTime(1, 0), &type, nullptr));
  EXPECT_FALSE(db.getNextAlarm(7, QTime(1, 0), nullptr, nullptr));
}

TEST_F(UserDb, AlarmListsUpdatesAndDeletes) {
  Make(kMeasureTables);
  UserDataBase db;
  ASSERT_TRUE(Open(db));
  // The first element names std::tuple so that the list's type can be deduced; the plain braced
  // ones then convert to it.
  for (auto [user, type, time] : {std::tuple{7, 1, QTime(12, 0)}, {7, 1, QTime(6, 15)}, {7, 2, QTime(9, 0)},
                                  std::tuple{8, 1, QTime(10, 0)}}) {
    ASSERT_TRUE(db.insertAlarm(user, type, time));
  }
  QList<QTime> times{QTime(1, 1)};
  ASSERT_TRUE(db.getAlarmTimes(7, 1, &times));
  // In time order although 12:00 was inserted first. The old 1:01 entry is gone, and neither the
  // 9:00 of type 2 nor user 8's 10:00 is included.
  EXPECT_EQ(times, (QList<QTime>{QTime(6, 15), QTime(12, 0)}));
  ASSERT_TRUE(db.getAlarmTimes(7, 3, &times));
  EXPECT_TRUE(times.isEmpty());
  EXPECT_FALSE(db.getAlarmTimes(7, 1, nullptr));
  // The row found by seq moves to another user with its new type and time.
  ASSERT_TRUE(db.updateAlarm(9, 3, 4, QTime(23, 59)));
  EXPECT_EQ(Py(path_, "c.execute('SELECT user_id, type, time FROM tb_AlarmData WHERE seq = 3')\n"
                      "print(json.dumps(c.fetchall()))\n"),
            "[[9, 4, 86340]]");
  EXPECT_TRUE(db.updateAlarm(9, 77, 4, QTime(1, 0)));  // no such seq: still true
  ASSERT_TRUE(db.deleteAlarmsOfType(7, 1));
  ASSERT_TRUE(db.getAlarmTimes(7, 1, &times));
  EXPECT_TRUE(times.isEmpty());
  // Row 3 now belongs to user 9 and the type 1 rows are deleted, so user 7 has no alarms left.
  // This one gives deleteAlarms something to remove.
  ASSERT_TRUE(db.insertAlarm(7, 2, QTime(9, 30)));
  ASSERT_TRUE(db.deleteAlarms(7));
  EXPECT_EQ(Py(path_, "c.execute('SELECT user_id FROM tb_AlarmData ORDER BY user_id')\n"
                      "print(json.dumps(c.fetchall()))\n"),
            "[[8], [9]]");
}

TEST_F(UserDb, LimitsAndHistoryRoundTrip) {
  Make(kMeasureTables);
  UserDataBase db;
  ASSERT_TRUE(Open(db));
  EXPECT_EQ(db.measureStandardCount(7), 0);
  EXPECT_EQ(db.measureHistoryCount(7), 0);
  // After the id, the record runs fasting, pp2, etc, dia, sys, each maximum before minimum, while
  // the table starts with the diastolic columns and puts minimum first. All values differ, so any
  // swapped pair shows up in the stored row below.
  MeasureStandard limits{999, 11, 10, 21, 20, 31, 30, 41, 40, 51, 50};  // userId 999 is not used
  ASSERT_TRUE(db.insertMeasureStandard(7, limits));
  EXPECT_EQ(Py(path_, "c.execute('SELECT * FROM tb_measure_distc_stand')\nprint(json.dumps(c.fetchall()))\n"),
            "[[7, 40, 41, 50, 51, 10, 11, 20, 21, 30, 31]]");
  MeasureStandard back{};
  ASSERT_TRUE(db.getMeasureStandard(7, back));
  EXPECT_EQ(back.userId, 7);
  EXPECT_EQ(std::vector<int>({back.fastingMax, back.fastingMin, back.pp2Max, back.pp2Min, back.etcMax, back.etcMin,
                              back.diaMax, back.diaMin, back.sysMax, back.sysMin}),
            std::vector<int>({11, 10, 21, 20, 31, 30, 41, 40, 51, 50}));
  limits.sysMax = 160;
  ASSERT_TRUE(db.updateMeasureStandard(7, limits));
  ASSERT_TRUE(db.getMeasureStandard(7, back));
  EXPECT_EQ(back.sysMax, 160);
  EXPECT_EQ(db.measureStandardCount(7), 1);
  // Distinct values to detect a write when there is no row; the check looks at the last field
  // only.
  MeasureStandard untouched{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_FALSE(db.getMeasureStandard(8, untouched));
  EXPECT_EQ(untouched.sysMin, 11);

  // The first field, 555, is not stored: the row takes the user id from the argument. The record's
  // last field, 1234, lands in the table's second column, fdoc_cd, and the two rule numbers sit
  // beside their text columns.
  MeasureHistory history{555, "Q1", "N", "H", 3, 4, 1234};
  ASSERT_TRUE(db.insertMeasureHistory(7, history));
  EXPECT_EQ(Py(path_, "c.execute('SELECT * FROM tb_user_measure_hist')\nprint(json.dumps(c.fetchall()))\n"),
            "[[7, 1234, \"Q1\", \"N\", 3, \"H\", 4]]");
  MeasureHistory h{};
  ASSERT_TRUE(db.getMeasureHistory(7, h));
  EXPECT_EQ(h.userId, 7);
  EXPECT_EQ(h.munjin, "Q1");
  EXPECT_EQ(h.bpNormalGb, "N");
  EXPECT_EQ(h.bsNormalGb, "H");
  EXPECT_EQ(h.bpResultNo, 3);
  EXPECT_EQ(h.bsResultNo, 4);
  EXPECT_EQ(h.docCd, 1234);
  history.munjin = "Q2";
  ASSERT_TRUE(db.updateMeasureHistory(7, history));
  ASSERT_TRUE(db.getMeasureHistory(7, h));
  EXPECT_EQ(h.munjin, "Q2");
  EXPECT_EQ(db.measureHistoryCount(7), 1);
  MeasureHistory none{};
  none.munjin = "keep";
  EXPECT_FALSE(db.getMeasureHistory(8, none));
  EXPECT_EQ(none.munjin, "keep");
  ASSERT_TRUE(db.deleteMeasureStandard(7));
  ASSERT_TRUE(db.deleteMeasureHistory(7));
  EXPECT_EQ(db.measureStandardCount(7), 0);
  EXPECT_EQ(db.measureHistoryCount(7), 0);
  // A failing statement (no such table) counts -1; a closed accessor 0.
  Py(path_, "c.execute('DROP TABLE tb_user_measure_hist')\n");
  // A caller can tell the failure from an empty history, which counts 0, so a test for "not zero"
  // would take -1 for existing rows.
  EXPECT_EQ(db.measureHistoryCount(7), -1);
  UserDataBase closed;
  EXPECT_EQ(closed.measureStandardCount(7), 0);
  EXPECT_EQ(closed.measureHistoryCount(7), 0);
  int type = 5;
  QTime time(3, 3);
  QList<QTime> list{QTime(1, 1)};
  // A closed accessor leaves type and time alone, whereas an open one that finds no alarm writes
  // -1 and midnight.
  EXPECT_FALSE(closed.getNextAlarm(7, QTime(1, 0), &type, &time));
  EXPECT_EQ(type, 5);
  EXPECT_EQ(time, QTime(3, 3));
  EXPECT_FALSE(closed.getAlarmTimes(7, 1, &list));
  EXPECT_EQ(list.size(), 1);
  // The braced list runs all the calls, in order, before the loop body starts. A failure here does
  // not say which call returned true.
  for (bool r : {closed.insertAlarm(7, 1, time), closed.updateAlarm(7, 1, 1, time), closed.deleteAlarms(7),
                 closed.deleteAlarmsOfType(7, 1), closed.insertMeasureStandard(7, limits),
                 closed.updateMeasureStandard(7, limits), closed.getMeasureStandard(7, untouched),
                 closed.deleteMeasureStandard(7), closed.insertMeasureHistory(7, history),
                 closed.updateMeasureHistory(7, history), closed.getMeasureHistory(7, none),
                 closed.deleteMeasureHistory(7)}) {
    EXPECT_FALSE(r);
  }
}

}  // namespace
