// Message boxes: the full-stop rule of the error box, the box the user sees,
// the line the message log gets while the box is open, the timers that keep
// running, and the "Application Error" box of a process without an
// application object.
#include "guitest.h"
#include "platform/application.h"
#include "platform/messagebox.h"
#include "platform/windows.h"
#include "tests/support/boxwatcher.h"
#include "tests/support/testenv.h"
#include "xprobe.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

Q_DECLARE_METATYPE(platform::BoxIcon)

class MessageBoxTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void withFullStop_data();
    void withFullStop();
    void messageBoxShowsTextCaptionIconAndOneButton_data();
    void messageBoxShowsTextCaptionIconAndOneButton();
    void messageLogGetsLineBeforeBoxCloses();
    void timersKeepRunningWhileBoxIsOpen();
    void errorBoxHasApplicationTitleStopIconAndFullStop();
    void boxWindowIsTitledWithCaption();
    void applicationErrorNamesKindAndModule();
    void applicationErrorWithoutApplicationObject();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString log_;
};

// QtTest calls init before each test function, once per data row, so every row gets its own
// directory and an empty log.
void MessageBoxTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    log_ = dir_->filePath(QStringLiteral("messages.log"));
    // Boxes write their lines to the file named by PLATFORM_MESSAGE_LOG. QProcess passes this
    // environment on, so the helper started in applicationErrorWithoutApplicationObject writes to
    // the same file.
    qputenv("PLATFORM_MESSAGE_LOG", log_.toLocal8Bit());
}

void MessageBoxTest::cleanup()
{
    // cleanup runs after each test function. It removes the variable and, by destroying the
    // QTemporaryDir, the directory and its log.
    qunsetenv("PLATFORM_MESSAGE_LOG");
    dir_.reset();
}

void MessageBoxTest::withFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // Rows by the code of the last character. Codes 47 and up (slash, digits, letters, accented
    // letters) get a full stop. A full stop, hyphen, exclamation mark, quote, closing parenthesis
    // or line break is left as it is. An empty message stays empty rather than becoming ".".
    QTest::newRow("letter") << "Falha" << "Falha.";
    QTest::newRow("accented letter") << "Operação" << "Operação.";
    QTest::newRow("digit (48)") << "Erro 10" << "Erro 10.";
    QTest::newRow("slash (47)") << "C:/" << "C:/.";
    QTest::newRow("full stop (46)") << "Falha." << "Falha.";
    QTest::newRow("hyphen (45)") << "Falha -" << "Falha -";
    QTest::newRow("exclamation mark (33)") << "Não existem configurações definidas!"
                                           << "Não existem configurações definidas!";
    QTest::newRow("quote (39)") << "Failed to get data for '07:00'" << "Failed to get data for '07:00'";
    QTest::newRow("closing parenthesis (41)") << "Falha (7)" << "Falha (7)";
    QTest::newRow("line break") << "Falha\n" << "Falha\n";
    QTest::newRow("empty") << "" << "";
}

void MessageBoxTest::withFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(platform::withFullStop(message), shown);
}

void MessageBoxTest::messageBoxShowsTextCaptionIconAndOneButton_data()
{
    QTest::addColumn<platform::BoxIcon>("icon");
    QTest::addColumn<QMessageBox::Icon>("qtIcon");
    QTest::addColumn<QString>("logName");
    // Each BoxIcon maps to a QMessageBox icon and to the name written in the log; Stop is shown as
    // Critical.
    QTest::newRow("none") << platform::BoxIcon::None << QMessageBox::NoIcon << "None";
    QTest::newRow("information") << platform::BoxIcon::Information << QMessageBox::Information << "Information";
    QTest::newRow("warning") << platform::BoxIcon::Warning << QMessageBox::Warning << "Warning";
    QTest::newRow("stop") << platform::BoxIcon::Stop << QMessageBox::Critical << "Stop";
}

void MessageBoxTest::messageBoxShowsTextCaptionIconAndOneButton()
{
    QFETCH(platform::BoxIcon, icon);
    QFETCH(QMessageBox::Icon, qtIcon);
    QFETCH(QString, logName);
    testenv::BoxWatcher watcher;

    // The text contains HTML tags, but box.textFormat must be PlainText, so the tags are shown
    // just as written.
    platform::messageBox(nullptr, QStringLiteral("<b>Não</b> foi possível abrir Tarvino"), QStringLiteral("Erro"),
                         icon);

    // messageBox returns only after the watcher has closed the box, so the box and its log line
    // are checked without polling.
    QCOMPARE(watcher.boxes().size(), 1);
    const testenv::ShownBox box = watcher.boxes().first();
    QCOMPARE(box.caption, QStringLiteral("Erro"));
    QCOMPARE(box.text, QStringLiteral("<b>Não</b> foi possível abrir Tarvino"));
    QCOMPARE(box.textFormat, Qt::PlainText);
    QCOMPARE(box.icon, qtIcon);
    QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    // A log line is the caption, a tab, the icon's name, a tab, the text and a newline. The text
    // is written unchanged, tags included.
    QCOMPARE(testenv::readText(log_), "Erro\t" + logName + "\t<b>Não</b> foi possível abrir Tarvino\n");
}

void MessageBoxTest::messageLogGetsLineBeforeBoxCloses()
{
    QFile earlier(log_);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    // A line already in the file shows that the log is appended to, not overwritten.
    earlier.write("Erro\tWarning\tantes\n");
    earlier.close();

    testenv::BoxWatcher watcher;
    QString logWhileOpen;
    // Reading the file from onShown, while the box is still open, shows that the line is written
    // and flushed before the box closes.
    watcher.onShown = [&](QMessageBox*) { logWhileOpen = testenv::readText(log_); };

    platform::messageBox(nullptr, QStringLiteral("Linha 1\nLinha 2\r\nLinha 3"), QStringLiteral("K.T.-Conversa"),
                         platform::BoxIcon::Information);

    QCOMPARE(watcher.boxes().size(), 1);
    // Both "\n" and "\r\n" are written as a backslash followed by n, so each message takes exactly
    // one log line.
    QCOMPARE(logWhileOpen, QStringLiteral("Erro\tWarning\tantes\n"
                                          "K.T.-Conversa\tInformation\tLinha 1\\nLinha 2\\nLinha 3\n"));
}

void MessageBoxTest::timersKeepRunningWhileBoxIsOpen()
{
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    bool queuedCallRan = false;

    testenv::BoxWatcher watcher;
    int ticksAtShow = 0;
    watcher.onShown = [&](QMessageBox*) {
        ticksAtShow = ticks;
        QMetaObject::invokeMethod(qApp, [&] { queuedCallRan = true; }, Qt::QueuedConnection);
    };
    // mayClose keeps the box open until the queued call posted from onShown has run and at least
    // three ticks of the 1 ms timer have passed. Both must therefore be dispatched by the loop the
    // box runs.
    watcher.mayClose = [&] { return queuedCallRan && ticks >= ticksAtShow + 3; };

    platform::messageBox(nullptr, QStringLiteral("Aguarde"), QStringLiteral("Erro"), platform::BoxIcon::None);

    QCOMPARE(watcher.boxes().size(), 1);
    QVERIFY(queuedCallRan);
    QVERIFY(ticks >= ticksAtShow + 3);
}

void MessageBoxTest::errorBoxHasApplicationTitleStopIconAndFullStop()
{
    platform::Application::setTitle(QStringLiteral("K.T.-Conversa"));
    testenv::BoxWatcher watcher;

    // The caption comes from the Application title and the icon is Stop. This text ends in a
    // double quote (code 34), so no full stop is added; "Falha" below does get one.
    platform::showErrorBox(QStringLiteral("Unable to complete network request to host \"servidor\""));

    QCOMPARE(watcher.boxes().size(), 1);
    const testenv::ShownBox box = watcher.boxes().first();
    QCOMPARE(box.caption, QStringLiteral("K.T.-Conversa"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, QStringLiteral("Unable to complete network request to host \"servidor\""));
    QCOMPARE(testenv::readText(log_),
             QStringLiteral("K.T.-Conversa\tStop\tUnable to complete network request to host \"servidor\"\n"));

    platform::showErrorBox(QStringLiteral("Falha"));
    QCOMPARE(watcher.boxes().at(1).text, QStringLiteral("Falha."));
}

void MessageBoxTest::boxWindowIsTitledWithCaption()
{
    // REQUIRE_X11 skips the test under the offscreen platform, where there are no X window
    // properties to read.
    REQUIRE_X11();
    XProbe probe;
    platform::Application::setTitle(QStringLiteral("K.T.-Conversa"));
    testenv::BoxWatcher watcher;
    QString netWmName;
    QString wmName;
    // Read while the box is mapped: both _NET_WM_NAME and the older WM_NAME property must carry
    // the caption.
    watcher.onShown = [&](QMessageBox* box) {
        const platform::WindowHandle window = platform::handleOf(box);
        netWmName = probe.netWmName(window);
        wmName = probe.wmName(window);
    };

    platform::showErrorBox(QStringLiteral("Falha"));

    QCOMPARE(netWmName, QStringLiteral("K.T.-Conversa"));
    QCOMPARE(wmName, QStringLiteral("K.T.-Conversa"));
}

void MessageBoxTest::applicationErrorNamesKindAndModule()
{
    testenv::BoxWatcher watcher;

    platform::showApplicationError(QStringLiteral("EIBClientError"),
                                   QStringLiteral("InterBase library gds32.dll not found in the path. Please install "
                                                  "InterBase to use this functionality"));

    QCOMPARE(watcher.boxes().size(), 1);
    const testenv::ShownBox box = watcher.boxes().first();
    QCOMPARE(box.caption, QStringLiteral("Application Error"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    // The text is "Exception <kind> in module <executable file name>.", then a line break, then
    // the message with a full stop added by the usual rule.
    QCOMPARE(box.text, QStringLiteral("Exception EIBClientError in module platform_gui_tst_messagebox.\n"
                                      "InterBase library gds32.dll not found in the path. Please install "
                                      "InterBase to use this functionality."));
    QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
}

void MessageBoxTest::applicationErrorWithoutApplicationObject()
{
    // Both findWindow and the probe need a real X server, and the helper shows its box on that
    // server.
    REQUIRE_X11();
    XProbe probe;
    QProcess helper;
    // The helper makes no application object, and its main returns 1 once showApplicationError has
    // returned.
    helper.start(helperPath(),
                 {QStringLiteral("error"), QStringLiteral("EAccessViolation"), QStringLiteral("Acesso negado")});
    QVERIFY2(helper.waitForStarted(), qPrintable(helper.errorString()));

    // Qt names the class of a window after the program that made it.
    platform::WindowHandle box = 0;
    // The assignment inside QTRY_VERIFY keeps the handle that was found; the check polls until the
    // helper's box exists.
    QTRY_VERIFY((box = platform::findWindow(QStringLiteral("platform_gui_helper"),
                                            QStringLiteral("Application Error")))
                != 0);
    // The helper inherited PLATFORM_MESSAGE_LOG, so its line lands in this test's log, with the
    // line break of the text escaped as "\n".
    QCOMPARE(testenv::readText(log_),
             QStringLiteral("Application Error\tStop\tException EAccessViolation in module "
                            "platform_gui_helper.\\nAcesso negado.\n"));
    // Closing the box through the X server lets showApplicationError return, after which the
    // helper exits normally with code 1.
    probe.requestClose(box);
    QVERIFY(helper.waitForFinished());
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 1);
}

// Builds main as in the other GUI tests.
PLATFORM_GUI_TEST_MAIN(MessageBoxTest)
#include "tst_messagebox.moc"
