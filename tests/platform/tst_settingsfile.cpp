/*
 * Tests `platform::readSettingsFile`, which returns a file's whole contents, or `std::nullopt`
 * when the path is missing, is not a regular file, or is larger than the given limit. A symbolic
 * link to a regular file is read. FIFOs, links to devices and folders count as missing. `init`
 * runs before each test function and makes a fresh temporary directory. The last test checks that
 * the profile reader and `platform::RegistryHive::load` also turn away a FIFO.
 */
#include "platform/hivefile.h"
#include "platform/profile.h"
#include "platform/settingsfile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// What stands at a settings path is not always a file an editor wrote.
class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void regularFileReadWhole();
    void specialFilesReadAsMissing_data();
    void specialFilesReadAsMissing();
    void tooLargeReadsAsMissing();
    void profileAndHiveTurnAFifoAway();

private:
    // Held through a pointer so init can replace it before each test, which deletes the previous
    // directory.
    std::unique_ptr<QTemporaryDir> dir_;
    QString path(const QString& name) const { return dir_->filePath(name); }
};

void TestSettingsFile::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestSettingsFile::regularFileReadWhole()
{
    QFile file(path("a.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Dados]\r\nIP=x\r\n");
    file.close();
    QCOMPARE(platform::readSettingsFile(path("a.ini"), 1024), std::optional<QByteArray>("[Dados]\r\nIP=x\r\n"));
    QVERIFY(QFile::link(path("a.ini"), path("link.ini")));
    QCOMPARE(platform::readSettingsFile(path("link.ini"), 1024), std::optional<QByteArray>("[Dados]\r\nIP=x\r\n"));
    // A path with nothing at it yields nullopt rather than an empty array.
    QCOMPARE(platform::readSettingsFile(path("missing.ini"), 1024), std::nullopt);
}

void TestSettingsFile::specialFilesReadAsMissing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("folder") << "folder";
}

void TestSettingsFile::specialFilesReadAsMissing()
{
    QFETCH(QString, kind);
    const QString at = path("settings");
    if (kind == "fifo")
        QCOMPARE(mkfifo(QFile::encodeName(at).constData(), 0600), 0);
    else if (kind == "zero")
        QVERIFY(QFile::link("/dev/zero", at));
    else
        QVERIFY(QDir().mkpath(at));
    // A FIFO nobody writes would block a plain open() for ever.
    QCOMPARE(platform::readSettingsFile(at, platform::MaxProfileFileSize), std::nullopt);
}

void TestSettingsFile::tooLargeReadsAsMissing()
{
    QFile file(path("big.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is sparse and zero-filled. The limit is inclusive: 4096 refuses it and 4097 accepts
    // it.
    QVERIFY(file.resize(4097));
    file.close();
    QCOMPARE(platform::readSettingsFile(path("big.ini"), 4096), std::nullopt);
    QVERIFY(platform::readSettingsFile(path("big.ini"), 4097).has_value());
}

void TestSettingsFile::profileAndHiveTurnAFifoAway()
{
    const QString at = path("fifo");
    QCOMPARE(mkfifo(QFile::encodeName(at).constData(), 0600), 0);
    // The profile reader gives the default for a FIFO just as it does for a missing file.
    QCOMPARE(platform::getPrivateProfileString("Dados", "IP", "def", at), QByteArray("def"));
    QVERIFY(!platform::RegistryHive::load(at, "HKEY_LOCAL_MACHINE"));
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
