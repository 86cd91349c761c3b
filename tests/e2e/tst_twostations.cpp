// Two chat programs as two workstations on one machine: each in a network
// and UTS namespace of its own with its own host name, joined by a veth
// pair, both reaching one Firebird server. Each is the installed program,
// run by an ordinary account, as on a workstation. Driven with real key
// events.
#include "chat/headers.h"
#include "platform/text.h"
#include "tests/chat/chatfixture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QtTest>
#include <pwd.h>
#include <sys/stat.h>

using chattest::loggedUser;
using chattest::stationRow;
using chattest::SuiteDatabase;

namespace {

// Stands for the time in a header that a workstation's own clock gives,
// which the test cannot know.
const QString AnyTime = QStringLiteral("\uFFFC");

// Whether line is header, made with AnyTime, at some time.
bool isHeaderAtAnyTime(const QString& line, const QString& header)
{
    const qsizetype at = header.indexOf(AnyTime);
    const QString before = header.left(at);
    const QString after = header.mid(at + AnyTime.size());
    return line.size() > before.size() + after.size() && line.startsWith(before) && line.endsWith(after)
           && !line.at(before.size()).isSpace();
}

QString script(const QString& name)
{
    return testenv::sourceDir() + "/scripts/" + name;
}

QString run(const QString& program, const QStringList& arguments, const QString& display = {})
{
    QProcess p;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        p.setProcessEnvironment(env);
    }
    p.start(program, arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Runs a program to its end; false, with what it wrote, when it fails.
bool succeeds(const QString& program, const QStringList& arguments, QString& output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool ended = p.waitForFinished(120000);
    output = QString::fromLocal8Bit(p.readAll());
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// C:\TARVINO.Ini as an editor on Windows may leave it: saved as "Unicode"
// (UTF-16LE with its byte order mark) under a name in other letter cases.
void resaveSettingsAsUnicode(const testenv::WindowsRoot& root)
{
    QFile ansi(root.cDrive() + "/TARVINO.Ini");
    QVERIFY(ansi.open(QIODevice::ReadOnly));
    const QString text = platform::fromCp1252(ansi.readAll());
    ansi.close();
    QVERIFY(QDir(root.cDrive()).removeRecursively());
    QByteArray unicode("\xFF\xFE");
    for (const QChar c : text)
        unicode.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    root.writeFile("c/tarvino.ini", unicode);
}

// What the account needs of the workstation's WINDOWS_ROOT, and no one
// else: the settings file holds the database password.
void handOver(const testenv::WindowsRoot& root, const QString& user)
{
    QString output;
    QVERIFY2(succeeds("chown", {"-R", user + ":", root.path()}, output), qPrintable(output));
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0700), 0);
    for (QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        QCOMPARE(::chmod(QFile::encodeName(it.next()).constData(), 0600), 0);
}

// The real, effective, saved and file-system user ids of a process.
QStringList userIds(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Uid:"))
            return QString::fromLatin1(line.mid(4)).split('\t', Qt::SkipEmptyParts);
    return {};
}

// One workstation: its own screen (an X server of its own), its own
// settings folder, and the chat running in its namespace.
struct Workstation {
    QString name;
    QTemporaryDir screenDir;
    QString display;
    testenv::WindowsRoot root;
    std::unique_ptr<QProcess> chat;
    QString window;

    void xdotool(const QStringList& arguments) const
    {
        run("xdotool", arguments, display);
        QTest::qWait(150);
    }
    QString findWindow() { return window = run("xdotool", {"search", "--name", "^Conversa$"}, display).section('\n', -1); }
    // The window and its task-bar entry ask for attention.
    bool flashed() const
    {
        return run("xprop", {"-id", window, "-notype", "_NET_WM_STATE"}, display).contains("DEMANDS_ATTENTION");
    }
    // Gives the window the keyboard, as a click on it would.
    void focus() const { xdotool({"windowfocus", "--sync", window}); }
    // What the conversation pane shows, copied as the user copies it: from
    // the typing box back to the pane, select all, copy, and on to the
    // typing box again.
    QString copyPane() const
    {
        run("xclip", {"-i", "-selection", "clipboard", "/dev/null"}, display);
        xdotool({"key", "--clearmodifiers", "shift+Tab", "ctrl+a", "ctrl+c", "Tab"});
        QString text;
        const auto copied = [&] { return !(text = run("xclip", {"-o", "-selection", "clipboard"}, display)).isEmpty(); };
        // Empty when nothing came: the caller's check tells.
        (void)QTest::qWaitFor(copied, 5000);
        return text;
    }
};

}  // namespace

class TwoStations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void messagesGoBothWays();

private:
    QTemporaryDir state_;
    QTemporaryDir prefix_;
    QString user_;
    uid_t uid_ = 0;
    QString program_;
    bool up_ = false;
    std::vector<std::unique_ptr<Workstation>> stations_;
};

void TwoStations::initTestCase()
{
    REQUIRE_ROOT("network namespaces need root");
    REQUIRE_SERVER();
    for (const char* tool : {"ip", "socat", "xdotool", "xprop", "xclip", "unshare", "setpriv", "Xvfb"})
        REQUIRE_TOOL(tool);

    QString output;
    QVERIFY2(succeeds(script("station-user"), {}, output), qPrintable(output));
    user_ = output.trimmed();
    const passwd* account = getpwnam(user_.toLocal8Bit().constData());
    QVERIFY2(account && account->pw_uid != 0, qPrintable(user_));
    uid_ = account->pw_uid;

    // Installed as on a workstation: the install step gives the chat the
    // right to listen on port 23.
    QVERIFY2(succeeds(TARVINO_CMAKE_COMMAND, {"--install", testenv::binaryDir(), "--prefix", prefix_.path()}, output),
             qPrintable(output));
    QCOMPARE(::chmod(QFile::encodeName(prefix_.path()).constData(), 0755), 0);
    program_ = prefix_.path() + "/bin/Parlavox";
    QVERIFY(QFileInfo(program_).isExecutable());
}

void TwoStations::cleanup()
{
    for (auto& station : stations_) {
        if (QTest::currentTestFailed()) {
            const QString shot = testenv::binaryDir() + "/tests/e2e-failure-" + station->name + ".png";
            run("import", {"-window", "root", shot}, station->display);
            qWarning() << "screen at the failure:" << shot;
        }
        if (station->chat) {
            station->chat->kill();
            station->chat->waitForFinished(5000);
        }
        QProcess::execute(script("xvfb"), {"stop", station->screenDir.path()});
    }
    stations_.clear();
    if (up_)
        QProcess::execute(script("netns"), {"down", state_.path()});
    up_ = false;
}

void TwoStations::messagesGoBothWays()
{
    SuiteDatabase db(stationRow(1, "CAIXA01", "N") + stationRow(2, "BALCAO02", "N") + loggedUser(1, "ANA", 1)
                     + loggedUser(2, "BIA", 2));
    QCOMPARE(QProcess::execute(script("netns"), {"up", state_.path(), "CAIXA01", "BALCAO02",
                                                 QString::number(testenv::serverPort())}),
             0);
    up_ = true;

    // Without the capability no ordinary program could listen there.
    const QString firstOpenPort = run(script("netns"), {"run", state_.path(), "BALCAO02", "--", "cat",
                                                        "/proc/sys/net/ipv4/ip_unprivileged_port_start"});
    QVERIFY2(firstOpenPort.toInt() > 23, qPrintable(firstOpenPort));

    for (const QString name : {"CAIXA01", "BALCAO02"}) {
        auto station = std::make_unique<Workstation>();
        station->name = name;
        QCOMPARE(QProcess::execute(script("xvfb"), {"start", station->screenDir.path()}), 0);
        QSettings screen(station->screenDir.path() + "/env", QSettings::IniFormat);
        station->display = screen.value("DISPLAY").toString();
        db.writeSettings(station->root);
        if (name == "BALCAO02")
            resaveSettingsAsUnicode(station->root);
        handOver(station->root, user_);
        if (QTest::currentTestFailed())
            return;
        station->chat = std::make_unique<QProcess>();
        station->chat->setProcessChannelMode(QProcess::ForwardedChannels);
        station->chat->start(script("netns"), {"run", state_.path(), name, "--user", user_, "--", "env",
                                               "WINDOWS_ROOT=" + station->root.path(),
                                               "DISPLAY=" + station->display, program_});
        QVERIFY(station->chat->waitForStarted());
        stations_.push_back(std::move(station));
    }
    Workstation& a = *stations_[0];
    Workstation& b = *stations_[1];

    // Each marks its chat open under its own host name: BALCAO02 found its
    // settings in c/tarvino.ini and read them in UTF-16LE.
    QVERIFY2(QTest::qWaitFor(
                 [&] { return db.value("select count(*) from CONFESTACAOTARVINO where NOCHAT = 'S'") == "2"; }, 30000),
             "the chats did not both mark their workstations open");
    QVERIFY(QTest::qWaitFor([&] { return !a.findWindow().isEmpty() && !b.findWindow().isEmpty(); }, 30000));
    // The harness execs its way to the chat, so the process started is the
    // chat itself.
    for (const auto& station : stations_) {
        const QString uid = QString::number(uid_);
        QCOMPARE(userIds(station->chat->processId()), QStringList({uid, uid, uid, uid}));
    }
    // A refresh later each lists the other. Nothing outside the chat shows
    // its grid, so the test waits two refresh intervals, which leaves a
    // late tick on a busy machine room enough.
    QTest::qWait(7000);

    // On CAIXA01: choose BALCAO02, the second row, and send. BALCAO02's
    // window is not the active one of its screen.
    a.focus();
    a.xdotool({"key", "--clearmodifiers", "Down", "Return"});
    a.xdotool({"type", "--delay", "30", "Olá BALCAO"});
    a.xdotool({"key", "--clearmodifiers", "Return"});

    QVERIFY2(QTest::qWaitFor([&] { return b.flashed(); }, 20000), "the receiving window does not flash");
    QVERIFY(!a.flashed());
    b.focus();
    const QString shownOnB = b.copyPane();
    const QStringList linesB = shownOnB.split(QRegularExpression("[\r\n\u2029]+"), Qt::SkipEmptyParts);
    QVERIFY2(linesB.size() == 2, qPrintable(shownOnB));
    QVERIFY2(isHeaderAtAnyTime(linesB[0], chat::receivedHeader("ANA", AnyTime, "CAIXA01")), qPrintable(linesB[0]));
    QCOMPARE(linesB[1], QString("Olá BALCAO"));
    // A key in the window is attention enough.
    QVERIFY(!b.flashed());

    // On BALCAO02: from the typing box to the list, choose the first row,
    // CAIXA01, and answer.
    b.xdotool({"key", "--clearmodifiers", "Tab", "Return"});
    b.xdotool({"type", "--delay", "30", "Oi ANA"});
    b.xdotool({"key", "--clearmodifiers", "Return"});

    // CAIXA01 is still the active window of its screen: no flashing there.
    QTest::qWait(2000);
    QVERIFY(!a.flashed());
    QString shownOnA;
    QVERIFY2(QTest::qWaitFor([&] { return (shownOnA = a.copyPane()).contains("Oi ANA"); }, 20000),
             qPrintable(shownOnA));
    const QStringList linesA = shownOnA.split(QRegularExpression("[\r\n\u2029]+"), Qt::SkipEmptyParts);
    QVERIFY2(linesA.size() == 4, qPrintable(shownOnA));
    QVERIFY2(isHeaderAtAnyTime(linesA[0], chat::sentHeader("BIA", AnyTime)), qPrintable(linesA[0]));
    QCOMPARE(linesA[1], QString("Olá BALCAO"));
    QVERIFY2(isHeaderAtAnyTime(linesA[2], chat::receivedHeader("BIA", AnyTime, "BALCAO02")), qPrintable(linesA[2]));
    QCOMPARE(linesA[3], QString("Oi ANA"));
}

QTEST_GUILESS_MAIN(TwoStations)
#include "tst_twostations.moc"
