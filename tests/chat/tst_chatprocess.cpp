// The chat program as a whole process: one instance per workstation, and a
// start without the database client library.
#include "tests/chat/chatfixture.h"

#include "platform/windows.h"
#include "tests/platform_gui/xprobe.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using chattest::hostName;
using chattest::loggedUser;
using chattest::stationRow;
using chattest::SuiteDatabase;

namespace {

// The chat's executable, at the place the build puts it.
QString program()
{
    return testenv::binaryDir() + "/bin/Parlavox";
}

// Presses Return in the window titled title, as the user closes a box.
bool pressReturnIn(const QString& title)
{
    // The pattern is anchored, so only a window named exactly title matches. An empty result means
    // the box is not up yet, and the caller retries.
    QProcess search;
    search.start("xdotool", {"search", "--name", "^" + title + "$"});
    search.waitForFinished(5000);
    const QStringList ids = QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return false;
    // --sync waits until the window has the focus, so the key goes to the box; --clearmodifiers
    // keeps held modifier keys from changing the key.
    QProcess::execute("xdotool", {"windowfocus", "--sync", ids.last()});
    QProcess::execute("xdotool", {"key", "--clearmodifiers", "Return"});
    return true;
}

}  // namespace

// Each slot starts the chat as a separate process and watches it from outside, through the window
// system and the database.
class ChatProcess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void secondStartRaisesTheRunningChatAndEnds();
    void missingClientLibraryEndsTheStart();
    void stoppedFromOutsideEndsWithoutItsClose();
    void freshChatClosesAtTheFirstRequest_data();
    void freshChatClosesAtTheFirstRequest();
};

void ChatProcess::initTestCase()
{
    // The chat makes real windows here, so the test needs a display and the built program.
    REQUIRE_DISPLAY();
    QVERIFY2(QFileInfo::exists(program()), qPrintable(program()));
}

void ChatProcess::secondStartRaisesTheRunningChatAndEnds()
{
    REQUIRE_SERVER();
    // The station bears this host's name, so the chat finds and writes its own row; NOCHAT starts
    // as 'N'.
    SuiteDatabase db(stationRow(1, hostName(), "N") + loggedUser(1, "ANA", 1));
    testenv::WindowsRoot root;
    db.writeSettings(root);

    QProcess first;
    first.setProgram(program());
    // The first chat's output goes to the test's own output.
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start();
    QVERIFY(first.waitForStarted());
    // Kills the first chat whatever the outcome of the test.
    auto stopFirst = qScopeGuard([&] {
        first.kill();
        first.waitForFinished(5000);
    });
    // The window is found by its class and title.
    QTRY_VERIFY_WITH_TIMEOUT(platform::findWindow("TFChat", "Conversa") != 0, 20000);
    // The window exists from the start of the creation steps; the flag follows.
    QTRY_COMPARE_WITH_TIMEOUT(db.value("select NOCHAT from CONFESTACAOTARVINO"), QString("S"), 20000);

    // The second start must not touch the database.
    db.run("update CONFESTACAOTARVINO set NOCHAT = 'X';");
    QProcess second;
    second.setProgram(program());
    second.start();
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO"), QString("X"));
    // The first chat is still running after the second one has ended.
    QCOMPARE(first.state(), QProcess::Running);
}

void ChatProcess::missingClientLibraryEndsTheStart()
{
    REQUIRE_ROOT("hiding the client library needs a private mount namespace (root)");
    // canonicalFilePath resolves links and is empty when the file does not exist.
    const QString library = QFileInfo("/usr/lib/x86_64-linux-gnu/libfbclient.so.2").canonicalFilePath();
    QVERIFY2(!library.isEmpty(), "the client library is not installed");
    testenv::WindowsRoot root;
    const QString log = root.path() + "/boxes.log";

    QProcess chat;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The chat writes the text of each box it shows to this file.
    env.insert("PLATFORM_MESSAGE_LOG", log);
    chat.setProcessEnvironment(env);
    // unshare -m gives the shell a mount namespace of its own, so binding /dev/null over the
    // library hides it from the chat only. $0 is the library and $1 the program, and exec makes
    // the chat the process that QProcess watches.
    chat.start("unshare", {"-m", "sh", "-c", "mount --bind /dev/null \"$0\" && exec \"$1\"", library, program()});
    QVERIFY(chat.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(testenv::readText(log).contains("Application Error"), 20000);
    const QString shown = testenv::readText(log);
    QVERIFY2(shown.contains("EIBClientError"), qPrintable(shown));
    QVERIFY2(shown.contains("InterBase library libfbclient.so.2 not found in the path. Please install InterBase to use "
                            "this functionality"),
             qPrintable(shown));
    // No chat window was made.
    QCOMPARE(platform::findWindow("TFChat", "Conversa"), platform::WindowHandle(0));

    QDeadlineTimer deadline(10000);
    // Presses Return until the box is found and closed, for up to 10 s.
    while (!pressReturnIn("Application Error") && !deadline.hasExpired())
        QTest::qWait(100);
    QVERIFY(chat.waitForFinished(10000));
    QCOMPARE(chat.exitStatus(), QProcess::NormalExit);
    // Closing the box ends the start with exit code 1.
    QCOMPARE(chat.exitCode(), 1);
}

void ChatProcess::stoppedFromOutsideEndsWithoutItsClose()
{
    REQUIRE_SERVER();
    SuiteDatabase db(stationRow(1, hostName(), "N") + loggedUser(1, "ANA", 1));
    testenv::WindowsRoot root;
    db.writeSettings(root);
    QProcess chat;
    chat.setProgram(program());
    chat.start();
    QVERIFY(chat.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(platform::findWindow("TFChat", "Conversa") != 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(db.value("select NOCHAT from CONFESTACAOTARVINO"), QString("S"), 20000);

    // The client library's own signal handling must not keep it alive.
    chat.terminate();
    QVERIFY(chat.waitForFinished(10000));
    QCOMPARE(chat.exitStatus(), QProcess::CrashExit);
    QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO"), QString("S"));
}

void ChatProcess::freshChatClosesAtTheFirstRequest_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("as soon as its window exists") << "window";
    QTest::newRow("once its flag is written") << "flag";
    QTest::newRow("once it has settled") << "settled";
}

// A chat started afresh, again and again, closes at the first close request
// the window system brings it (what the caption bar's close button sends),
// wherever in its start the request finds it, and writes "N".
void ChatProcess::freshChatClosesAtTheFirstRequest()
{
    REQUIRE_SERVER();
    QFETCH(QString, when);
    SuiteDatabase db(stationRow(1, hostName(), "N") + loggedUser(1, "ANA", 1));
    testenv::WindowsRoot root;
    db.writeSettings(root);
    const QString log = root.path() + "/boxes.log";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PLATFORM_MESSAGE_LOG", log);

    // Twelve starts per data row, as the close request may find the start at a different step each
    // time.
    constexpr int Starts = 12;
    for (int start = 1; start <= Starts; ++start) {
        // Reset to 'X' on each start, so the 'N' checked below must have been written by this
        // start.
        db.run("update CONFESTACAOTARVINO set NOCHAT = 'X';");
        QProcess chat;
        chat.setProgram(program());
        chat.setProcessEnvironment(env);
        chat.start();
        QVERIFY(chat.waitForStarted());
        // Kills a chat that is left running when a check fails.
        auto stop = qScopeGuard([&] {
            chat.kill();
            chat.waitForFinished(5000);
        });
        platform::WindowHandle window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = platform::findWindow("TFChat", "Conversa")) != 0, 20000);
        // For flag and settled, the request waits until the chat has written 'S'; settled then
        // waits another 1.5 s.
        if (when != "window")
            QTRY_COMPARE_WITH_TIMEOUT(db.value("select NOCHAT from CONFESTACAOTARVINO"), QString("S"), 20000);
        if (when == "settled")
            QTest::qWait(1500);

        // Sends the window the close request that the caption bar's close button would send.
        XProbe().requestClose(window);
        QVERIFY2(chat.waitForFinished(20000),
                 qPrintable(QString("start %1 of %2: still running after its close request; boxes: %3")
                                .arg(start)
                                .arg(Starts)
                                .arg(testenv::readText(log))));
        QCOMPARE(chat.exitStatus(), QProcess::NormalExit);
        QCOMPARE(chat.exitCode(), 0);
        QCOMPARE(db.value("select NOCHAT from CONFESTACAOTARVINO"), QString("N"));
        // An empty log means no box was shown during the start or the close.
        QCOMPARE(testenv::readText(log), QString());
    }
}

// This test makes no chat window in its own process, so the plain Qt test main is enough.
QTEST_MAIN(ChatProcess)
#include "tst_chatprocess.moc"
