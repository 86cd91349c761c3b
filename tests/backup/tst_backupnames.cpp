// The names the backup works with: backup files, registry values, and the
// service settings of the settings file.
#include "backup/backupfile.h"
#include "backup/hourplan.h"
#include "backup/servicesettings.h"
#include "backup/statuspane.h"
#include "firebird/backupservice.h"
#include "platform/errors.h"
#include "tests/backup/backupfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace backup;

// Data-driven QtTest cases: each _data slot builds a table of named rows, and QtTest runs the slot
// of the same name once per row, reading the columns back with QFETCH.
class BackupNames : public QObject {
    Q_OBJECT
private slots:
    void stamp_data();
    void stamp();
    void fileNameKeepsTheFolderAsStored_data();
    void fileNameKeepsTheFolderAsStored();
    void weekdayValueNames_data();
    void weekdayValueNames();
    void hourValueNames();
    void serviceSettingsFromTheSettingsFile_data();
    void serviceSettingsFromTheSettingsFile();
    void colours_data();
    void colours();
};

void BackupNames::stamp_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("stamp");
    // minutes before hours
    QTest::newRow("14:07 on 5 March 2024") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 59)) << "202403050714";
    // Seconds are dropped, not rounded: 14:07:59 above still gives minute 07 and hour 14, and
    // midnight gives 0000.
    QTest::newRow("midnight") << QDateTime(QDate(2024, 1, 1), QTime(0, 0)) << "202401010000";
    // 23:59 gives "5923": the minute 59 comes before the hour 23.
    QTest::newRow("last minute of the year") << QDateTime(QDate(2023, 12, 31), QTime(23, 59)) << "202312315923";
    // A one-digit hour is padded: 9:30 ends in "3009", not "309".
    QTest::newRow("9:30 in the morning") << QDateTime(QDate(2025, 7, 9), QTime(9, 30)) << "202507093009";
}

void BackupNames::stamp()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, stamp);
    QCOMPARE(backupStamp(moment), stamp);
    // Every stamp is 12 digits: 4 for the year and 2 each for month, day, minute and hour.
    QCOMPARE(backupStamp(moment).size(), 12);
}

void BackupNames::fileNameKeepsTheFolderAsStored_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "/srv/backup" << "/srv/backup/202403050714.gbk";
    // The folder is joined to the name with "/" as it stands, so a trailing separator gives "//"
    // and blanks in the folder are not trimmed.
    QTest::newRow("trailing separator doubles it") << "/srv/backup/" << "/srv/backup//202403050714.gbk";
    QTest::newRow("blanks kept") << "/srv/my backups " << "/srv/my backups /202403050714.gbk";
}

void BackupNames::fileNameKeepsTheFolderAsStored()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(backupFileName(folder, QDateTime(QDate(2024, 3, 5), QTime(14, 7))), name);
}

void BackupNames::weekdayValueNames_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    // The weekday index runs from 1 for Sunday to 7 for Saturday, unlike QDate::dayOfWeek, which
    // gives 1 for Monday and 7 for Sunday; 3 March 2024 is a Sunday.
    QTest::newRow("Sunday") << QDate(2024, 3, 3) << 1 << "Domingo";
    QTest::newRow("Monday") << QDate(2024, 3, 4) << 2 << "Segunda";
    QTest::newRow("Tuesday") << QDate(2024, 3, 5) << 3 << "Terça";
    QTest::newRow("Wednesday") << QDate(2024, 3, 6) << 4 << "Quarta";
    QTest::newRow("Thursday") << QDate(2024, 3, 7) << 5 << "Quinta";
    QTest::newRow("Friday") << QDate(2024, 3, 8) << 6 << "Sexta";
    QTest::newRow("Saturday") << QDate(2024, 3, 9) << 7 << "Sábado";
}

void BackupNames::weekdayValueNames()
{
    QFETCH(QDate, date);
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(weekdayIndex(date), index);
    QCOMPARE(weekdayValueName(index), name);
}

void BackupNames::hourValueNames()
{
    // Hours are padded to two digits with ":00" after them, so 7 gives "07:00".
    QCOMPARE(hourValueName(0), QString("00:00"));
    QCOMPARE(hourValueName(7), QString("07:00"));
    QCOMPARE(hourValueName(23), QString("23:00"));
}

void BackupNames::serviceSettingsFromTheSettingsFile_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("problem");
    // The expected problem when the file is read but [Servidor] has no Endereco.
    const QString noAddress = "C:\\Gravolin.ini não informa o endereço do servidor (Endereco em [Servidor])";
    // The value splits at the first '=' only, so "s3cr=t" comes back whole; with no ContaServidor
    // key the account is "firebird".
    QTest::newRow("both") << QByteArray("[Servidor]\r\nEndereco=127.0.0.1/3050\r\nSenha=s3cr=t\r\n") << "127.0.0.1/3050"
                          << "s3cr=t" << "firebird" << "";
    // Section and key names match in any case, and blanks around a value are trimmed: "db.local "
    // reads as "db.local".
    QTest::newRow("names in another case") << QByteArray("[SERVIDOR]\nendereco = db.local \nSENHA=masterkey\n")
                                           << "db.local" << "masterkey" << "firebird" << "";
    // No Senha key gives an empty password.
    QTest::newRow("server account") << QByteArray("[Servidor]\nEndereco=db\nContaServidor=fb3\n") << "db" << ""
                                    << "fb3" << "";
    // An empty ContaServidor gives an empty account, not the "firebird" default.
    QTest::newRow("no server account") << QByteArray("[Servidor]\nEndereco=db\nContaServidor=\n") << "db" << ""
                                       << "" << "";
    // Keys under another section are not read, so the address is empty and the problem is set.
    QTest::newRow("other section only") << QByteArray("[Dados]\nEndereco=x\nSenha=y\n") << "" << "" << "firebird"
                                        << noAddress;
    // A null array means no file is written, which gives another problem text than a file without
    // the address.
    QTest::newRow("no file") << QByteArray() << "" << "" << "firebird"
                             << "não foi possível ler C:\\Gravolin.ini ao iniciar o Gravolin";
}

void BackupNames::serviceSettingsFromTheSettingsFile()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(QString, account);
    QFETCH(QString, problem);
    // The file written as C/Gravolin.ini under this root is the one the problem texts call
    // C:\Gravolin.ini.
    testenv::WindowsRoot root;
    // isNull, not isEmpty: QByteArray() marks the row with no file at all.
    if (!ini.isNull())
        root.writeFile("C/Gravolin.ini", ini);

    const ServiceSettings settings = ServiceSettings::read();
    QCOMPARE(settings.serverAddress, address);
    QCOMPARE(settings.password, password);
    QCOMPARE(settings.serverAccount, account);
    QCOMPARE(settings.problem, problem);

    fb::BackupService service;
    // configure runs for every row, failing ones too: the server name is the address as read, the
    // login is always SYSDBA with the password as read, even an empty one, and the three flags are
    // set whatever the settings say.
    configure(service, settings);
    QCOMPARE(service.serverName, address);
    QCOMPARE(service.params, QStringList({"user_name=SYSDBA", "password=" + password}));
    QVERIFY(!service.loginPrompt);
    QVERIFY(service.verbose);
    QVERIFY(service.noGarbageCollection);
}

void BackupNames::colours_data()
{
    // A TColor keeps red in the low byte and blue in the third: 0x00332211 is red 0x11, green
    // 0x22, blue 0x33.
    QTest::addColumn<quint32>("tcolor");
    QTest::addColumn<QColor>("color");
    QTest::newRow("maroon") << clMaroon << QColor(128, 0, 0);
    QTest::newRow("navy") << clNavy << QColor(0, 0, 128);
    QTest::newRow("green") << clGreen << QColor(0, 128, 0);
    QTest::newRow("red") << clRed << QColor(255, 0, 0);
    QTest::newRow("mixed") << quint32(0x00332211) << QColor(0x11, 0x22, 0x33);
}

void BackupNames::colours()
{
    QFETCH(quint32, tcolor);
    QFETCH(QColor, color);
    QCOMPARE(colorFromTColor(tcolor), color);
}

QTEST_GUILESS_MAIN(BackupNames)
#include "tst_backupnames.moc"
