// The application title and the default error handling: what leaves a
// handler on the main thread is shown in the error box, Abort is not, and
// the program goes on with the next message.
#include "guitest.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "tests/support/boxwatcher.h"

#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <stdexcept>

using Thrower = std::function<void()>;
// QTest::addColumn and QFETCH need the std::function alias registered with QMetaType before a data
// row can hold a Thrower.
Q_DECLARE_METATYPE(Thrower)

class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs the slots in the order they are declared, so this one runs before any later slot
    // calls setTitle, which changes what title() returns for the rest of the process.
    void titleWithoutSetTitleIsExecutableName();
    void titleFromExecutable_data();
    void titleFromExecutable();
    void exceptionLeavingTimerHandlerIsShownInErrorBox_data();
    void exceptionLeavingTimerHandlerIsShownInErrorBox();
    void abortLeavingTimerHandlerShowsNothing();
    void guardedReportsWhetherTheCodeCompleted();
    void setTitleChangesCaptionOfErrorBox();
    void errorBoxOpenWhileTheBoxIs_data();
    void errorBoxOpenWhileTheBoxIs();
};

void ApplicationTest::titleWithoutSetTitleIsExecutableName()
{
    QCOMPARE(platform::Application::title(), QStringLiteral("platform_gui_tst_application"));
}

void ApplicationTest::titleFromExecutable_data()
{
    // Going by the rows: the folder is dropped and the file name is cut at its first dot. A name
    // all in capitals keeps only its first capital, a mixed-case name is lowered, and a lower-case
    // name stays. For example "/x/ÁVILA.EXE" gives "ÁVILA", then "Ávila".
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("upper case, two dots") << "/x/GRAVOLIN.bin.exe" << "Gravolin";
    QTest::newRow("upper case, extension") << "/x/GRAVOLIN.exe" << "Gravolin";
    QTest::newRow("lower case first letter stays") << "/opt/tarvino/gravolin" << "gravolin";
    QTest::newRow("no folder") << "Gravolin" << "Gravolin";
    QTest::newRow("mixed case") << "/x/pArLaVoX" << "parlavox";
    QTest::newRow("dot in the folder only") << "/opt/k.t/PARLAVOX" << "Parlavox";
    QTest::newRow("accented letters") << "/x/ÁVILA.EXE" << "Ávila";
}

void ApplicationTest::titleFromExecutable()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(platform::Application::titleFromExecutable(path), title);
}

void ApplicationTest::exceptionLeavingTimerHandlerIsShownInErrorBox_data()
{
    // If a std::exception's text lacks a full stop, one is added; a text that already ends in one
    // is kept as it is. A thrown int, which is no exception class, shows "Unknown exception.".
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("text");
    QTest::newRow("standard exception") << Thrower([] { throw std::runtime_error("Falha de comunicação"); })
                                        << "Falha de comunicação.";
    QTest::newRow("platform exception ending in a full stop")
        << Thrower([] { throw platform::Exception("Tabela não encontrada."); }) << "Tabela não encontrada.";
    QTest::newRow("anything else") << Thrower([] { throw 42; }) << "Unknown exception.";
}

void ApplicationTest::exceptionLeavingTimerHandlerIsShownInErrorBox()
{
    QFETCH(Thrower, thrower);
    QFETCH(QString, text);
    platform::Application::setTitle(QStringLiteral("K.T.-Conversa"));

    // The watcher records each box and closes it, so the box's loop returns without anyone at the
    // keyboard.
    testenv::BoxWatcher watcher;
    bool restOfHandlerRan = false;
    QTimer failing;
    failing.setSingleShot(true);
    connect(&failing, &QTimer::timeout, [&] {
        // The throw skips the next line. restOfHandlerRan staying false shows that the exception
        // left the handler instead of being caught inside it.
        thrower();
        restOfHandlerRan = true;
    });
    int ticks = 0;
    // A 1 ms repeating timer counts passes of the event loop, so the test can see that the loop
    // still runs once the box is gone.
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    // The 0 ms single-shot timer fires on the next pass of the loop. QTRY_COMPARE below keeps the
    // loop spinning until the box shows or the wait times out.
    failing.start(0);

    QTRY_COMPARE(watcher.boxes().size(), 1);
    const testenv::ShownBox box = watcher.boxes().first();
    QCOMPARE(box.caption, QStringLiteral("K.T.-Conversa"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, text);
    QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QVERIFY(!restOfHandlerRan);

    // The program goes on: the next messages are handled.
    const int ticksAfterBox = ticks;
    // More than two new ticks show that event handling went on. The unchanged box count shows that
    // the single-shot timer did not fire again.
    QTRY_VERIFY(ticks > ticksAfterBox + 2);
    QCOMPARE(watcher.boxes().size(), 1);
}

void ApplicationTest::abortLeavingTimerHandlerShowsNothing()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("messages.log"));
    // Pointing the message log at a file in a fresh temporary directory means the check below sees
    // only lines written during this test.
    qputenv("PLATFORM_MESSAGE_LOG", log.toLocal8Bit());

    testenv::BoxWatcher watcher;
    bool aborted = false;
    QTimer failing;
    failing.setSingleShot(true);
    connect(&failing, &QTimer::timeout, [&] {
        aborted = true;
        throw platform::Abort();
    });
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    failing.start(0);

    // An error box would have been open, and closed by the watcher, before
    // the handler's event returned.
    QTRY_VERIFY(aborted);
    const int ticksAfterAbort = ticks;
    QTRY_VERIFY(ticks > ticksAfterAbort + 2);
    QVERIFY(watcher.boxes().isEmpty());
    // Each box writes its log line while it is shown, so a missing file means no box was even
    // begun for the Abort.
    QVERIFY(!QFile::exists(log));
    qunsetenv("PLATFORM_MESSAGE_LOG");
}

void ApplicationTest::guardedReportsWhetherTheCodeCompleted()
{
    platform::Application::setTitle(QStringLiteral("Gravolin"));
    testenv::BoxWatcher watcher;
    bool ran = false;

    QVERIFY(platform::Application::guarded([&] { ran = true; }));
    QVERIFY(ran);
    QVERIFY(!platform::Application::guarded([] { throw platform::Abort(); }));
    QVERIFY(watcher.boxes().isEmpty());

    // The message ends in a quote (code 39), so the full-stop rule leaves it unchanged in the box.
    QVERIFY(!platform::Application::guarded([] { throw std::runtime_error("Failed to get data for '07:00'"); }));
    QCOMPARE(watcher.boxes().size(), 1);
    QCOMPARE(watcher.boxes().first().caption, QStringLiteral("Gravolin"));
    QCOMPARE(watcher.boxes().first().text, QStringLiteral("Failed to get data for '07:00'"));
    QCOMPARE(watcher.boxes().first().icon, QMessageBox::Critical);
}

void ApplicationTest::setTitleChangesCaptionOfErrorBox()
{
    testenv::BoxWatcher watcher;
    platform::Application::setTitle(QStringLiteral("Primeiro"));
    // guarded returns only after its box has closed, so each box takes the title that was current
    // when it opened.
    platform::Application::guarded([] { throw std::runtime_error("a"); });
    platform::Application::setTitle(QStringLiteral("Segundo"));
    platform::Application::guarded([] { throw std::runtime_error("b"); });

    QCOMPARE(watcher.boxes().size(), 2);
    QCOMPARE(watcher.boxes().at(0).caption, QStringLiteral("Primeiro"));
    QCOMPARE(watcher.boxes().at(1).caption, QStringLiteral("Segundo"));
}

void ApplicationTest::errorBoxOpenWhileTheBoxIs_data()
{
    // fromEventHandler chooses between two cases. One is a throw inside guarded, whose box is done
    // before guarded returns. The other is a throw out of a timer handler, whose box is opened
    // from the event loop.
    QTest::addColumn<bool>("fromEventHandler");
    QTest::newRow("guarded") << false;
    QTest::newRow("an event handler") << true;
}

// Handlers that run in the box's own message loop can tell that it is open.
void ApplicationTest::errorBoxOpenWhileTheBoxIs()
{
    QFETCH(bool, fromEventHandler);
    testenv::BoxWatcher watcher(100);
    bool openWhileShown = false;
    // onShown is called while the box is up, so errorBoxOpen is read from inside the box's own
    // message loop.
    watcher.onShown = [&](QMessageBox*) { openWhileShown = platform::Application::errorBoxOpen(); };
    QVERIFY(!platform::Application::errorBoxOpen());
    if (fromEventHandler) {
        QTimer failing;
        failing.setSingleShot(true);
        connect(&failing, &QTimer::timeout, [] { throw std::runtime_error("falhou"); });
        failing.start(0);
        QTRY_COMPARE(watcher.boxes().size(), 1);
    } else {
        platform::Application::guarded([] { throw std::runtime_error("falhou"); });
        QCOMPARE(watcher.boxes().size(), 1);
    }
    QVERIFY(openWhileShown);
    // The flag is false again once the box has closed, so it is set only for the box's lifetime.
    QVERIFY(!platform::Application::errorBoxOpen());
}

// Defines main: the platform Application object, offscreen when DISPLAY is empty, then
// QTest::qExec of this class.
PLATFORM_GUI_TEST_MAIN(ApplicationTest)
#include "tst_application.moc"
