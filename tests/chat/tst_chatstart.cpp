// The chat's start and close against a real server: the settings file, the
// connection, and the own workstation's chat flag.
#include "chat/UChat.h"
#include "chat/settings.h"
#include "tests/chat/chatfixture.h"
#include "tests/support/boxwatcher.h"

#include "firebird/errors.h"

#include <QtTest>

using chattest::hostName;
using chattest::loggedUser;
using chattest::stationRow;
using chattest::SuiteDatabase;

// Each test makes the chat window, whose construction reads the settings, connects and writes the
// own flag, then checks the boxes shown and the rows; tests under REQUIRE_SERVER first set up rows
// of their own SuiteDatabase and write the settings file.
class ChatStart : public QObject {
    Q_OBJECT
private slots:
    void unshiftText_data();
    void unshiftText();
    void location_data();
    void location();
    void noSettingsFileKeepsPresetAndEmptyPassword();
    void startAndCloseFlipTheOwnFlag();
    void ownRowMatching_data();
    void ownRowMatching();
    void concurrentChangeIsReportedAsUserAbort();
    void suiteChangeSurvivesTheClose();
    void closeCompletesWhenTheStationTableNeverOpened();
    void closeCompletesWhenTheOwnRowHasGone_data();
    void closeCompletesWhenTheOwnRowHasGone();
    void closeAfterTheServerRestarted_data();
    void closeAfterTheServerRestarted();
    void wrongPasswordShowsTheLibraryText();
};

// Rows of stored bytes, shift amount and expected plain bytes: each byte is lowered by the amount
// modulo 256, so 0x03 minus 10 wraps to 0xF9, and an amount of 266 acts as 10, turning 'k' into
// 'a'.
void ChatStart::unshiftText_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("amount");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray() << 10 << QByteArray();
    QTest::newRow("letters") << QByteArray("wk}~o|uo\x83") << 10 << QByteArray("masterkey");
    QTest::newRow("below the amount wraps") << QByteArray("\x03", 1) << 10 << QByteArray("\xF9", 1);
    // A zero byte in the middle is shifted like any other and does not end the text: 0x00 becomes
    // 0xF6 and the size stays 3.
    QTest::newRow("zero byte kept") << QByteArray("\x0A\x00\x0B", 3) << 10 << QByteArray("\x00\xF6\x01", 3);
    QTest::newRow("only the low 8 bits of the amount") << QByteArray("k") << 10 + 256 << QByteArray("a");
    QTest::newRow("high bytes") << QByteArray("\xCB", 1) << 10 << QByteArray("\xC1", 1);
}

void ChatStart::unshiftText()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, amount);
    QFETCH(QByteArray, plain);
    const QByteArray result = chat::UnshiftText(stored, amount);
    QCOMPARE(result, plain);
    // The shift never adds or drops bytes, so the result keeps the stored size.
    QCOMPARE(result.size(), stored.size());
}

// Only the exact upper-case types W and L build a path. W joins the IP, UNIDADE and directory with
// a Windows tail. L joins the IP and directory with a Linux tail. Anything else, whether lower
// case, empty, longer or with a trailing blank, falls back to the preset passed last.
void ChatStart::location_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("unidade");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("expected");
    const QString preset = "D:\\Tarvino\\Dados\\Tarvino.GDB";
    QTest::newRow("W") << "W" << "server:" << "C:" << "\\Sistema" << "server:C:\\Sistema\\Dados\\tarvino.gdb";
    QTest::newRow("L ignores UNIDADE") << "L" << "server:" << "C:" << "/opt" << "server:/opt/tarvino/dados/tarvino.gdb";
    // With every part empty, W still yields the tail alone rather than the preset.
    QTest::newRow("W all empty") << "W" << "" << "" << "" << "\\Dados\\tarvino.gdb";
    QTest::newRow("lower-case w") << "w" << "server:" << "C:" << "\\x" << preset;
    QTest::newRow("lower-case l") << "l" << "server:" << "C:" << "/x" << preset;
    QTest::newRow("empty") << "" << "server:" << "C:" << "/x" << preset;
    QTest::newRow("other") << "WL" << "server:" << "C:" << "/x" << preset;
    QTest::newRow("blank after W") << "W " << "server:" << "C:" << "/x" << preset;
}

void ChatStart::location()
{
    QFETCH(QString, type);
    QFETCH(QString, ip);
    QFETCH(QString, unidade);
    QFETCH(QString, dir);
    QFETCH(QString, expected);
    QCOMPARE(chat::DatabaseLocation(type, ip, unidade, dir, "D:\\Tarvino\\Dados\\Tarvino.GDB"), expected);
}

// Without a settings file under the test root, the window keeps the preset location and connects
// as SYSDBA with an empty password; the connection fails and one critical box reports it.
void ChatStart::noSettingsFileKeepsPresetAndEmptyPassword()
{
    testenv::WindowsRoot root;
    testenv::BoxWatcher boxes;
    chat::TFChat window;
    QCOMPARE(window.Database.databaseName, QString("D:\\Tarvino\\Dados\\Tarvino.GDB"));
    QCOMPARE(window.Database.params, QStringList({"user_name=SYSDBA", "password="}));
    // The connection was attempted and its failure shown.
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].caption, QString("K.T.-Conversa"));
    QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Critical);
    // The failed connection leaves both queries closed.
    QVERIFY(!window.QConfEstacao.active());
    QVERIFY(!window.QUsuariosLogados.active());
}

void ChatStart::startAndCloseFlipTheOwnFlag()
{
    REQUIRE_SERVER();
    // Row 1 is another workstation and row 2 this one, with a user logged on it so that the users
    // list has a row to open.
    SuiteDatabase db(stationRow(1, "OUTRA01", "N") + stationRow(2, hostName(), "N") + loggedUser(2, "ANA", 1));
    testenv::WindowsRoot root;
    db.writeSettings(root);
    testenv::BoxWatcher boxes;
    {
        // The window is scoped so that the box check after the block also covers its destruction.
        chat::TFChat window;
        QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
        // Committed: the suite's own connection sees it.
        QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 2"), QString("S"));
        QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 1"), QString("N"));
        QVERIFY(window.QUsuariosLogados.active());
        // close returns true once it has written N back to the own row and closed both queries;
        // the other row stays N throughout.
        QVERIFY(window.close());
        QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 2"), QString("N"));
        QVERIFY(!window.QConfEstacao.active());
        QVERIFY(!window.QUsuariosLogados.active());
    }
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
}

void ChatStart::ownRowMatching_data()
{
    // NOCHAT of rows 1, 2 and 3 after the start and after the close.
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("afterStart");
    QTest::addColumn<QString>("afterClose");

    const QString host = hostName();
    // A name in the other letter case; when the host name has no letters both are equal and that
    // row is not added.
    const QString otherCase = host.toUpper() == host ? host.toLower() : host.toUpper();
    // A stored name with trailing blanks still counts as the own row.
    QTest::newRow("trailing blanks match") << stationRow(1, "OUTRA", "N") + stationRow(2, host + "   ", "N")
                                                  + stationRow(3, "X", "N")
                                           << "NSN" << "NNN";
    // Letter case counts in matching, so a row whose name differs only in case is left alone.
    if (otherCase != host)
        QTest::newRow("letter case differs") << stationRow(1, otherCase, "N") + stationRow(2, "OUTRA", "N")
                                                    + stationRow(3, "X", "N")
                                             << "NNN" << "NNN";
    QTest::newRow("no own row") << stationRow(1, "A", "S") + stationRow(2, "B", "N") + stationRow(3, QString(), "N")
                                << "SNN" << "SNN";
    // When two rows hold the host name, only row 2, the first of them, gets S and row 3 stays N.
    QTest::newRow("two rows, the first is written")
        << stationRow(1, "OUTRA", "N") + stationRow(2, host, "N") + stationRow(3, host, "N") << "NSN" << "NNN";
    // The start writes S even where it is already S, and the close writes N there; row 3's S
    // belongs to another name and stays.
    QTest::newRow("already S is written again") << stationRow(1, host, "S") + stationRow(2, "B", "N")
                                                       + stationRow(3, "C", "S")
                                                << "SNS" << "NNS";
    // Matching is on the whole name: both the host name less its last letter and the host name
    // plus X miss.
    QTest::newRow("a prefix does not match") << stationRow(1, host.left(host.size() - 1), "N")
                                                    + stationRow(2, host + "X", "N") + stationRow(3, "C", "N")
                                             << "NNN" << "NNN";
}

void ChatStart::ownRowMatching()
{
    REQUIRE_SERVER();
    QFETCH(QString, rows);
    QFETCH(QString, afterStart);
    QFETCH(QString, afterClose);
    SuiteDatabase db(rows);
    testenv::WindowsRoot root;
    db.writeSettings(root);
    testenv::BoxWatcher boxes;

    // Reads NOCHAT of rows 1 to 3 into one string, such as NSN when only row 2 holds S.
    auto flags = [&] {
        QString result;
        for (int code = 1; code <= 3; ++code)
            result += db.value(QString("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = %1").arg(code));
        return result;
    };
    chat::TFChat window;
    QCOMPARE(flags(), afterStart);
    QVERIFY(window.close());
    QCOMPARE(flags(), afterClose);
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
}

// While the suite holds an uncommitted change of the own row, the chat's update of that row
// conflicts, and the error reaches the user as the text User abort.
void ChatStart::concurrentChangeIsReportedAsUserAbort()
{
    REQUIRE_SERVER();
    SuiteDatabase db(stationRow(1, hostName(), "N"));
    testenv::WindowsRoot root;
    db.writeSettings(root);

    // The suite holds an uncommitted change of the row.
    chattest::RowsHeldBySuite held(db, "CODCONFESTACAOTARVINO = 1");

    testenv::BoxWatcher boxes;
    chat::TFChat window;
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].text, QString("User abort."));
    // The rest of the creation was skipped: the list did not open.
    QVERIFY(!window.QUsuariosLogados.active());
    // The failed start left the flag at N.
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO"), QString("N"));

    // Once the suite lets the row go, the close still completes, the flag stays N and SO still
    // reads Windows.
    held.release();
    QVERIFY(window.close());
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO"), QString("N"));
    QCOMPARE(db.value("select SO from CONFESTACAOTARVINO"), QString("Windows"));
}

void ChatStart::suiteChangeSurvivesTheClose()
{
    REQUIRE_SERVER();
    SuiteDatabase db(stationRow(1, hostName(), "N"));
    testenv::WindowsRoot root;
    db.writeSettings(root);
    testenv::BoxWatcher boxes;
    chat::TFChat window;
    // A committed change of other columns while the chat runs; the close has to write NOCHAT only,
    // or a copy of the row read at the start would undo SO and CODUSUARIO.
    db.run("update CONFESTACAOTARVINO set SO = 'Linux', CODUSUARIO = 42 where CODCONFESTACAOTARVINO = 1;");
    QVERIFY(window.close());
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO"), QString("N"));
    QCOMPARE(db.value("select SO from CONFESTACAOTARVINO"), QString("Linux"));
    QCOMPARE(db.value("select CODUSUARIO from CONFESTACAOTARVINO"), QString("42"));
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
}

// A wrong password means the station table never opened; close still returns true and shows no
// second box.
void ChatStart::closeCompletesWhenTheStationTableNeverOpened()
{
    REQUIRE_SERVER();
    SuiteDatabase db(stationRow(1, hostName(), "N"));
    testenv::WindowsRoot root;
    db.writeSettings(root, "wrong password");
    testenv::BoxWatcher boxes;
    chat::TFChat window;
    QCOMPARE(boxes.boxes().size(), 1);
    QVERIFY(window.close());
    QCOMPARE(boxes.boxes().size(), 1);
}

void ChatStart::closeCompletesWhenTheOwnRowHasGone_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("flagAfter");  // of row 2 after the close; empty: no row 2
    const QString host = hostName();
    // A deleted row or a changed key leaves no row 2, so its NOCHAT reads empty after the close.
    QTest::newRow("deleted") << "delete from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 2;" << QString();
    // A renamed row keeps the S the start wrote, since the close no longer finds it as its own.
    QTest::newRow("given another name")
        << "update CONFESTACAOTARVINO set NOMEPC = 'OUTRO' where CODCONFESTACAOTARVINO = 2;" << "S";
    const QString otherCase = host.toUpper() == host ? host.toLower() : host.toUpper();
    if (otherCase != host)
        QTest::newRow("name in another letter case")
            << "update CONFESTACAOTARVINO set NOMEPC = '" + otherCase + "' where CODCONFESTACAOTARVINO = 2;" << "S";
    QTest::newRow("key changed") << "update CONFESTACAOTARVINO set CODCONFESTACAOTARVINO = 7 where "
                                    "CODCONFESTACAOTARVINO = 2;"
                                 << QString();
}

// The suite may delete or rename the own row while the chat runs; the close
// then finds no row of its own, writes nothing, and completes.
void ChatStart::closeCompletesWhenTheOwnRowHasGone()
{
    REQUIRE_SERVER();
    QFETCH(QString, change);
    QFETCH(QString, flagAfter);
    SuiteDatabase db(stationRow(1, "OUTRA01", "N") + stationRow(2, hostName(), "N") + stationRow(3, "OUTRA03", "S"));
    testenv::WindowsRoot root;
    db.writeSettings(root);
    testenv::BoxWatcher boxes;
    chat::TFChat window;
    // The start wrote S to row 2 before the change.
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 2"), QString("S"));

    db.run(change);
    QVERIFY(window.close());
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
    QVERIFY(!window.QConfEstacao.active());
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 2"), flagAfter);
    // Rows 1 and 3 belong to other names and keep their flags.
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 1"), QString("N"));
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 3"), QString("S"));
}

// Either the close follows the restart directly, or a timer tick first fails against the dead
// connection.
void ChatStart::closeAfterTheServerRestarted_data()
{
    QTest::addColumn<bool>("failedTickBetween");
    QTest::newRow("closed right after the restart") << false;
    QTest::newRow("a tick failed while the server was down") << true;
}

// The server the chat started with went away and is back: the connection
// the chat holds is dead, yet the first close writes "N" and completes.
void ChatStart::closeAfterTheServerRestarted()
{
    REQUIRE_SERVER();
    QFETCH(bool, failedTickBetween);
    // A server this test can kill and restart on its own.
    testenv::PrivateServer server;
    SuiteDatabase db(stationRow(1, "OUTRA01", "N") + stationRow(2, hostName(), "N") + loggedUser(2, "ANA", 1));
    testenv::WindowsRoot root;
    db.writeSettings(root);
    testenv::BoxWatcher boxes;
    chat::TFChat window;
    // The timer is stopped so that a tick runs only when the test calls Timer1Timer.
    window.Timer1.stop();
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 2"), QString("S"));

    server.kill();
    if (failedTickBetween)
        QVERIFY_THROWS_EXCEPTION(fb::Error, window.Timer1Timer());
    server.restart();
    // The close has to get through to the restarted server although the connection the chat holds
    // is dead.
    QVERIFY(window.close());
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 2"), QString("N"));
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 1"), QString("N"));
    QVERIFY(!window.QConfEstacao.active());
}

// The box shows the client library's text for the refused login, with no SQL error wording and
// without the password taken from the settings.
void ChatStart::wrongPasswordShowsTheLibraryText()
{
    REQUIRE_SERVER();
    SuiteDatabase db(stationRow(1, hostName(), "N"));
    testenv::WindowsRoot root;
    db.writeSettings(root, "not the password");
    testenv::BoxWatcher boxes;
    chat::TFChat window;
    QCOMPARE(boxes.boxes().size(), 1);
    const QString text = boxes.boxes()[0].text;
    QVERIFY2(text.contains("user name and password are not defined"), qPrintable(text));
    QVERIFY2(!text.contains("SQL"), qPrintable(text));
    QVERIFY2(!text.contains("not the password"), qPrintable(text));
    // The login failed before any write, so the flag stays N.
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO"), QString("N"));
}

CHATTEST_MAIN(ChatStart)

#include "tst_chatstart.moc"
