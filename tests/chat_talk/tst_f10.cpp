// The F10 key: the suite's main window raised when it is there, otherwise
// "Tarvino.exe" started from the chat program's own folder.
//
// This test runs from a folder of its own (see CMakeLists.txt), which plays
// the chat program's folder: each case puts there the "Tarvino.exe" it needs.
#include "tests/chat_talk/talkfixture.h"

#include "chat/UChat.h"
#include "platform/application.h"
#include "platform/windows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using talktest::TalkFixture;

namespace {

// Name of the environment variable that tells the written script where to leave its mark.
// initTestCase sets it to mark_ before any window opens, so a program the chat starts inherits it.
const char* const StartedMarkVariable = "TALK_F10_STARTED";

// The path the chat is expected to start from: next to the test binary, since this test's folder
// plays the chat program's folder.
QString programPath()
{
    return QCoreApplication::applicationDirPath() + "/Tarvino.exe";
}

// A program that leaves a mark when it runs.
void putMarkingProgram(QFileDevice::Permissions permissions)
{
    QFile program(programPath());
    QVERIFY(program.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The shell expands the variable at run time, so one script serves every case and writes
    // "started" into the file that programRan checks.
    program.write(QByteArray("#!/bin/sh\necho started > \"$") + StartedMarkVariable + "\"\n");
    program.close();
    // The permissions choose the case: with ExeOwner the script can run, and without it
    // programThatCannotRun expects the start to fail.
    QVERIFY(program.setPermissions(permissions));
}

void removeProgram()
{
    const QFileInfo info(programPath());
    // nothingToStart may leave a folder of that name, which QFile::remove alone would not take
    // away, so the next case would find it.
    if (info.isDir())
        QDir(programPath()).removeRecursively();
    else
        QFile::remove(programPath());
}

// The program-wide cursor at the moment each message box shows.
class CursorAtBox : public QObject {
public:
    // Installed on the whole application, so it sees the Show of every message box wherever that
    // box is made.
    CursorAtBox() { qApp->installEventFilter(this); }
    QList<Qt::CursorShape> shapes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) {
            const QCursor* cursor = QApplication::overrideCursor();
            // With no override cursor pushed, the shape is recorded as the arrow. Returning false
            // lets every event go on to its target.
            shapes << (cursor ? cursor->shape() : Qt::ArrowCursor);
        }
        return false;
    }
};

}  // namespace

class F10Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void suiteWindowIsRaised_data();
    void suiteWindowIsRaised();
    void programStartedWhenNoSuiteWindow_data();
    void programStartedWhenNoSuiteWindow();
    void nothingToStart_data();
    void nothingToStart();
    void programThatCannotRun();
    void otherKeysDoNothing();

private:
    // A top-level window as another program would show it.
    QWidget* showForeignWindow(const QString& cls, const QString& title);
    void pressInChat(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The mark exists only if a started script ran; init removes it before each case, so an
    // earlier run cannot count.
    bool programRan() const { return QFile::exists(mark_); }

    std::unique_ptr<TalkFixture> fixture_;
    chat::TFChat* window_ = nullptr;
    std::unique_ptr<QWidget> foreign_;
    QTemporaryDir marks_;
    QString mark_;
};

void F10Test::initTestCase()
{
    TESTENV_REQUIRE(testenv::onX11(), "the suite's window is found through an X server (run under Xvfb)");
    REQUIRE_SERVER();
    QVERIFY(marks_.isValid());
    mark_ = marks_.filePath("started");
    qputenv(StartedMarkVariable, QFile::encodeName(mark_));
    platform::Application::setTitle(QString::fromLatin1(chat::TFChat::ApplicationTitle));
    fixture_ = std::make_unique<TalkFixture>();
}

void F10Test::cleanupTestCase()
{
    fixture_.reset();
}

void F10Test::init()
{
    // The mark and any program are cleared first, and the box record after the window opens, so
    // that only boxes shown during the case are counted.
    QFile::remove(mark_);
    removeProgram();
    window_ = fixture_->openWindow();
    fixture_->boxes().clear();
}

void F10Test::cleanup()
{
    // The foreign window goes first, so that a later case cannot find a suite window left over
    // from this one.
    foreign_.reset();
    fixture_->closeWindow();
    window_ = nullptr;
    removeProgram();
    // Every case must end with no override cursor; a wait cursor left pushed by the key handling
    // shows up here.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

QWidget* F10Test::showForeignWindow(const QString& cls, const QString& title)
{
    // Assigning foreign_ destroys any window shown earlier in the same case.
    foreign_ = std::make_unique<QWidget>();
    foreign_->setWindowTitle(title);
    foreign_->resize(300, 200);
    platform::setWindowClass(foreign_.get(), cls);
    foreign_->show();
    // Returns null when the window is never exposed, so the caller's QVERIFY fails rather than
    // pressing F10 while no suite window is mapped.
    if (!QTest::qWaitForWindowExposed(foreign_.get()))
        return nullptr;
    return foreign_.get();
}

void F10Test::pressInChat(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The chat is made active and the typing box focused, so the key travels the same path as a
    // real press there.
    fixture_->activateChat();
    window_->memSend->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window_->memSend, key, modifiers);
}

void F10Test::suiteWindowIsRaised_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("title");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Every modifier row expects the raise, so F10 counts with or without Shift, Ctrl or Alt.
    QTest::newRow("F10") << none << "TFPrincipal" << "Tarvino";
    QTest::newRow("Shift+F10") << Qt::KeyboardModifiers(Qt::ShiftModifier) << "TFPrincipal" << "Tarvino";
    QTest::newRow("Ctrl+F10") << Qt::KeyboardModifiers(Qt::ControlModifier) << "TFPrincipal" << "Tarvino";
    QTest::newRow("Alt+F10") << Qt::KeyboardModifiers(Qt::AltModifier) << "TFPrincipal" << "Tarvino";
    // Windows finds windows without regard to letter case.
    QTest::newRow("title in lower case") << none << "TFPrincipal" << "tarvino";
    QTest::newRow("title in upper case") << none << "TFPrincipal" << "TARVINO";
    QTest::newRow("class in other case") << none << "tfprincipal" << "Tarvino";
}

void F10Test::suiteWindowIsRaised()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, cls);
    QFETCH(QString, title);
    putMarkingProgram(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QWidget* suite = showForeignWindow(cls, title);
    QVERIFY(suite);

    pressInChat(Qt::Key_F10, modifiers);
    // Activation comes back through the X server later, hence the retrying compare. A runnable
    // program is in place, so a wrong start would be seen.
    QTRY_COMPARE(QApplication::activeWindow(), suite);
    QVERIFY(!programRan());
}

void F10Test::programStartedWhenNoSuiteWindow_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("title");
    // An empty class shows no window at all. The other two rows show that a title with more after
    // it, or a class that differs, does not count as the suite window.
    QTest::newRow("no window at all") << QString() << QString();
    QTest::newRow("suite window with another title") << "TFPrincipal" << "Tarvino - Vendas";
    QTest::newRow("title alone matches") << "TFOutra" << "Tarvino";
}

void F10Test::programStartedWhenNoSuiteWindow()
{
    QFETCH(QString, cls);
    QFETCH(QString, title);
    putMarkingProgram(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!cls.isEmpty())
        QVERIFY(showForeignWindow(cls, title));

    pressInChat(Qt::Key_F10);
    QTRY_VERIFY(programRan());
    QVERIFY2(fixture_->boxes().boxes().isEmpty(), qPrintable(fixture_->boxes().summary()));
}

void F10Test::nothingToStart_data()
{
    QTest::addColumn<bool>("folderOfThatName");
    QTest::newRow("no file") << false;
    QTest::newRow("a folder named Tarvino.exe") << true;
}

void F10Test::nothingToStart()
{
    QFETCH(bool, folderOfThatName);
    // A folder makes the path exist without being a file that can run.
    if (folderOfThatName)
        QVERIFY(QDir().mkdir(programPath()));

    pressInChat(Qt::Key_F10);
    // A box would have been shown, and closed, inside the key press.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // Neither a missing file nor a folder may bring up a box.
    QVERIFY2(fixture_->boxes().boxes().isEmpty(), qPrintable(fixture_->boxes().summary()));
}

void F10Test::programThatCannotRun()
{
    // Without ExeOwner the script cannot run, so the start fails.
    putMarkingProgram(QFile::ReadOwner | QFile::WriteOwner);
    CursorAtBox cursorAtBox;
    pressInChat(Qt::Key_F10);

    QCOMPARE(fixture_->boxes().boxes().size(), 1);
    const testenv::ShownBox box = fixture_->boxes().boxes().front();
    QCOMPARE(box.text, QStringLiteral("Não foi possível abrir Tarvino"));
    QCOMPARE(box.caption, QStringLiteral("K.T.-Conversa"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    // Exactly one wait cursor was up when the box showed, and it is gone again once the key press
    // returns.
    QCOMPARE(cursorAtBox.shapes, QList<Qt::CursorShape>{Qt::WaitCursor});
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(!programRan());
}

void F10Test::otherKeysDoNothing()
{
    putMarkingProgram(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Other keys, with a runnable program in place, must start nothing.
    for (Qt::Key key : {Qt::Key_F9, Qt::Key_F11, Qt::Key_Escape, Qt::Key_Y})
        pressInChat(key);
    QTest::qWait(300);  // a started program would have left its mark by now
    QVERIFY(!programRan());
}

QTEST_MAIN(F10Test)
#include "tst_f10.moc"
