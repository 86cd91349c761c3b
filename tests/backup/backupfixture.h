#pragma once
// What the backup tests set up: the registry hive of the settings, the
// program's settings file, a suite database with rows, and readers for what
// the window shows.
#include "tests/support/testenv.h"

#include <QColor>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QTextEdit;

namespace backuptest {

// Value lines of a hive file.
QString dword(const QString& name, quint32 value);
QString text(const QString& name, const QString& value);
QString binary(const QString& name, const QByteArray& bytes);
// The 24 hour values, "00:00" to "23:00", set for the given hours.
QStringList hourValues(const QSet<int>& scheduled);

// The HKEY_LOCAL_MACHINE hive: the settings key (absent when nullopt) and
// its hours subkey (absent when nullopt); a version 5 file in UTF-8, or a
// REGEDIT4 file in Windows-1252 as regedit writes it.
struct Hive {
    std::optional<QStringList> settings = QStringList();
    std::optional<QStringList> hours;
    bool regedit4 = false;
    QByteArray contents() const;
    void writeTo(const testenv::WindowsRoot& root) const;
};

// A backup day (Tuesday's flag set) with the given hours and settings
// values ("BackupDir", "Base", ...).
Hive backupPlan(const QSet<int>& hours, const QStringList& values);

// C:\Gravolin.ini with the server address and the password.
void writeServiceSettings(const testenv::WindowsRoot& root, const QString& address, const QString& password);
// The test server's address and password.
void writeServiceSettings(const testenv::WindowsRoot& root);

struct StatusLine {
    QString text;
    QColor color;
    qreal pointSize = 0;
};
// The lines of the status pane with the format of their text (the empty
// line after the last line break is not one of them).
QVector<StatusLine> statusLines(const QTextEdit* pane);
QStringList memoLines(const QPlainTextEdit* memo);

// The status lines whose text begins with prefix.
int countStatusLines(const QTextEdit* pane, const QString& prefix);
// The reason that the pane's last line gives, when that line is a failure
// line of a run at that time, in red at 10 points; null otherwise.
QString failureReason(const QTextEdit* pane, const QString& time = QStringLiteral("14:07:09"));

// A suite database with a few rows in its tables.
QString createSuiteDatabase();
// Every user table's rows, as isql lists them, ordered: two databases with
// the same tables and rows give the same text.
QString tableContents(const QString& databasePath);
// Restores a backup file into a new database with gbak -c; returns its path.
QString restore(const QString& backupFile);

// A temporary folder that the server's account may pass through, as the
// parent of a backup folder must let it.
std::unique_ptr<QTemporaryDir> passableTemporaryDir();

// A TCP port on which nothing listens.
int closedPort();

// That time of day on Tuesday 5 March 2024.
QDateTime tuesdayAt(int hour, int minute, int second = 0);

}  // namespace backuptest

// In-process window tests run offscreen under the program's own application
// object, so that exceptions reach the default error handling as they do in
// the program.
#define GRAVOLIN_WINDOW_TEST_MAIN(TestObject)                  \
    int main(int argc, char** argv)                            \
    {                                                          \
        qputenv("QT_QPA_PLATFORM", "offscreen");               \
        platform::Application application(argc, argv);         \
        TestObject test;                                       \
        QTEST_SET_MAIN_SOURCE_PATH                             \
        return QTest::qExec(&test, argc, argv);                \
    }
