// The workstation list against a real server: what it lists, where its
// current row stands after each refresh, choosing the peer, and a database
// that goes away and comes back.
#include "chat/UChat.h"
#include "tests/chat/chatfixture.h"
#include "tests/support/boxwatcher.h"
#include "tests/support/loopback.h"

#include "firebird/errors.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTcpSocket>
#include <QTextEdit>
#include <QtTest>

using chattest::loggedUser;
using chattest::stationRow;
using chattest::SuiteDatabase;

namespace {

// The NOMEPC of every row of the list, in order.
QStringList listed(chat::TFChat& window)
{
    // Walking the rows moves the query's current record, so its position is saved first and put
    // back afterwards. recNo is negative when there is no current record, as on an empty or closed
    // list, and then nothing is restored.
    QStringList names;
    fb::Query& list = window.QUsuariosLogados;
    const int keep = list.recNo();
    for (list.first(); !list.eof(); list.next())
        names << window.QUsuariosLogadosNOMEPC().asString();
    if (keep >= 0)
        list.moveTo(keep);
    return names;
}

QString currentName(chat::TFChat& window)
{
    // The NOMEPC of the query's current record, which is the row the grid shows as current.
    return window.QUsuariosLogadosNOMEPC().asString();
}

}  // namespace

// QTest runs each private slot as a test and calls init before each one; a slot with a _data
// partner runs once per data row.
class ChatList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void listsOnlyOpenChatsInTheProcedureOrder();
    void refreshKeepsThePeerCurrent();
    void lookUp_data();
    void lookUp();
    void choosingOnAnEmptyListEmptiesThePeer();
    void enterAndDoubleClickChooseTheCurrentRow();
    void doubleClickAnywhereInTheGridChooses_data();
    void doubleClickAnywhereInTheGridChooses();
    void currentRowStaysInViewAfterEachTick();
    void procedureChangedWhileTheChatRuns();
    void oneErrorBoxAtATime_data();
    void oneErrorBoxAtATime();
    void databaseGoingAwayAndComingBack();
    void choosingWhileAMessageIsReadDisturbsNothing();
};

void ChatList::init()
{
    // SelectedMachine is global and outlives each window, so a peer chosen in one test would
    // otherwise steer the ticks of the next.
    chat::SelectedMachine.clear();
}

void ChatList::listsOnlyOpenChatsInTheProcedureOrder()
{
    REQUIRE_SERVER();
    // Only stations with NOCHAT 'S' and a logged-in user are expected: BALCAO02 has 'N' and
    // SEMUSUARIO has no USUARIOSLOGADOS row. The ORDEM values 1 and 2 put GERENCIA (BIA) before
    // CAIXA01 (ANA).
    SuiteDatabase db(stationRow(1, "CAIXA01", "S") + stationRow(2, "BALCAO02", "N") + stationRow(3, "GERENCIA", "S")
                     + stationRow(4, "SEMUSUARIO", "S") + loggedUser(3, "BIA", 1) + loggedUser(1, "ANA", 2)
                     + loggedUser(2, "CAIO", 3));
    chattest::ChatOn opened(db);
    chat::TFChat& window = opened.window();
    testenv::BoxWatcher& boxes = opened.boxes();
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
    QCOMPARE(listed(window), QStringList({"GERENCIA", "CAIXA01"}));
    // After the first fill, the first row is current.
    QCOMPARE(window.QUsuariosLogados.recNo(), 0);

    auto* model = window.GridMaquinas->model();
    // Column 0 holds the user and column 1 the machine, so cell (0,0) is BIA and cell (1,1) is
    // CAIXA01.
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("Usuário"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("Máquina"));
    QCOMPARE(model->data(model->index(0, 0)).toString(), QString("BIA"));
    QCOMPARE(model->data(model->index(1, 1)).toString(), QString("CAIXA01"));
    QCOMPARE(window.GridMaquinas->columnWidth(0), 68);
    QCOMPARE(window.GridMaquinas->columnWidth(1), 107);
    // The grid is read-only and selects whole rows.
    QCOMPARE(window.GridMaquinas->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(window.GridMaquinas->selectionBehavior(), QAbstractItemView::SelectRows);

    // Opening station 2's chat adds BALCAO02 at the end on the next tick, since CAIO's ORDEM is 3.
    db.run("update CONFESTACAOTARVINO set NOCHAT = 'S' where CODCONFESTACAOTARVINO = 2;");
    window.Timer1Timer();
    QCOMPARE(listed(window), QStringList({"GERENCIA", "CAIXA01", "BALCAO02"}));
}

void ChatList::refreshKeepsThePeerCurrent()
{
    REQUIRE_SERVER();
    SuiteDatabase db(stationRow(1, "A01", "S") + stationRow(2, "B02", "S") + stationRow(3, "C03", "S")
                     + loggedUser(1, "ANA", 1) + loggedUser(2, "BIA", 2) + loggedUser(3, "CAIO", 3));
    chattest::ChatOn opened(db);
    chat::TFChat& window = opened.window();
    testenv::BoxWatcher& boxes = opened.boxes();

    // No peer chosen: every tick makes the first row current.
    window.QUsuariosLogados.moveTo(2);
    window.Timer1Timer();
    QCOMPARE(currentName(window), QString("A01"));

    window.QUsuariosLogados.moveTo(1);
    // Chooses the current row, B02, as the peer.
    window.btnActivateServerClick();
    QCOMPARE(chat::SelectedMachine, QByteArray("B02"));

    // The user moves without choosing; the tick puts the peer back.
    window.QUsuariosLogados.moveTo(2);
    window.Timer1Timer();
    QCOMPARE(currentName(window), QString("B02"));
    // The grid's current index follows the query's record, and B02 is row 1.
    QCOMPARE(window.GridMaquinas->currentIndex().row(), 1);

    // The peer's chat closes: the first row, the peer stays chosen.
    db.run("update CONFESTACAOTARVINO set NOCHAT = 'N' where CODCONFESTACAOTARVINO = 2;");
    window.Timer1Timer();
    QCOMPARE(listed(window), QStringList({"A01", "C03"}));
    QCOMPARE(currentName(window), QString("A01"));
    QCOMPARE(chat::SelectedMachine, QByteArray("B02"));

    // Once B02 is listed again, the peer that stayed chosen becomes current.
    db.run("update CONFESTACAOTARVINO set NOCHAT = 'S' where CODCONFESTACAOTARVINO = 2;");
    window.Timer1Timer();
    QCOMPARE(currentName(window), QString("B02"));
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
}

void ChatList::lookUp_data()
{
    QTest::addColumn<QString>("sought");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("row");
    // Rows: "CAIXA01", "caixa01", "BALCAO  " (trailing blanks), NULL, "DUP", "DUP"; current row 2 at the start.
    QTest::newRow("exact") << "CAIXA01" << true << 0;
    QTest::newRow("letter case counts") << "caixa01" << true << 1;
    QTest::newRow("trailing blanks in the row") << "BALCAO" << true << 2;
    QTest::newRow("trailing blanks in the name") << "CAIXA01 \t" << true << 0;
    QTest::newRow("first of two") << "DUP" << true << 4;
    QTest::newRow("no partial match") << "CAIXA" << false << 3;
    QTest::newRow("leading blank differs") << " CAIXA01" << false << 3;
    QTest::newRow("empty matches no NULL") << "" << false << 3;
}

void ChatList::lookUp()
{
    REQUIRE_SERVER();
    QFETCH(QString, sought);
    QFETCH(bool, found);
    QFETCH(int, row);
    // The database is made once, on the first data row, and kept for the rest; each row still
    // makes a fresh chat window on it.
    static SuiteDatabase* db = nullptr;
    if (!db)
        db = new SuiteDatabase(stationRow(1, "CAIXA01", "S") + stationRow(2, "caixa01", "S")
                               + stationRow(3, "BALCAO  ", "S") + stationRow(4, QString(), "S")
                               + stationRow(5, "DUP", "S") + stationRow(6, "DUP", "S") + loggedUser(1, "A", 1)
                               + loggedUser(2, "B", 2) + loggedUser(3, "C", 3) + loggedUser(4, "D", 4)
                               + loggedUser(5, "E", 5) + loggedUser(6, "F", 6));
    chattest::ChatOn opened(*db);
    chat::TFChat& window = opened.window();
    // Row 3 holds the NULL name, so a failed look-up shows as the current row left at 3 and a
    // found one as the row it moved to. For DUP, rows 4 and 5 both match, and 4, the first, is
    // expected.
    window.QUsuariosLogados.moveTo(3);
    QCOMPARE(window.LocateMachine(sought.toLatin1()), found);
    QCOMPARE(window.QUsuariosLogados.recNo(), row);
}

void ChatList::choosingOnAnEmptyListEmptiesThePeer()
{
    REQUIRE_SERVER();
    // A01's chat is closed (NOCHAT 'N'), so the list opens with no rows. The earlier peer set
    // below shows that choosing clears it rather than keeping it.
    SuiteDatabase db(stationRow(1, "A01", "N") + loggedUser(1, "ANA", 1));
    chattest::ChatOn opened(db);
    chat::TFChat& window = opened.window();
    testenv::BoxWatcher& boxes = opened.boxes();
    chat::SelectedMachine = "EARLIER";
    QCOMPARE(window.QUsuariosLogados.recordCount(), 0);
    window.GridMaquinasDblClick();
    QCOMPARE(chat::SelectedMachine, QByteArray());

    // A closed list (its open failed) chooses nothing either.
    chat::SelectedMachine = "EARLIER";
    window.QUsuariosLogados.close();
    window.btnActivateServerClick();
    QCOMPARE(chat::SelectedMachine, QByteArray());
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
}

void ChatList::enterAndDoubleClickChooseTheCurrentRow()
{
    REQUIRE_SERVER();
    SuiteDatabase db(stationRow(1, "A01", "S") + stationRow(2, "B02", "S") + loggedUser(1, "ANA", 1)
                     + loggedUser(2, "BIA", 2));
    chattest::ChatOn opened(db);
    chat::TFChat& window = opened.window();
    testenv::BoxWatcher& boxes = opened.boxes();
    window.edtRemotePort->setText("0");
    window.show();
    // Real key and mouse events need the window shown and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The show steps leave the focus on the list.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.GridMaquinas));
    QVERIFY(!window.Panel3->isVisible());

    // Down in the grid moves the query's current record to B02.
    QTest::keyClick(window.GridMaquinas, Qt::Key_Down);
    QCOMPARE(currentName(window), QString("B02"));
    // Return chooses the current row as the peer.
    QTest::keyClick(window.GridMaquinas, Qt::Key_Return);
    QCOMPARE(chat::SelectedMachine, QByteArray("B02"));
    // Choosing moves the focus to the typing box; the key did not reach the grid.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.memSend));
    QCOMPARE(currentName(window), QString("B02"));

    // The query moves to row 0 first, so the double click on that row's machine cell chooses A01.
    window.QUsuariosLogados.moveTo(0);
    const QRect cell = window.GridMaquinas->visualRect(window.GridMaquinas->model()->index(0, 1));
    QTest::mouseDClick(window.GridMaquinas->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(chat::SelectedMachine, QByteArray("A01"));
    // Choosing leaves the chat's listener running.
    QVERIFY(window.TcpServer1.active());
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
}

void ChatList::doubleClickAnywhereInTheGridChooses_data()
{
    QTest::addColumn<QString>("part");
    QTest::newRow("a cell") << "cell";
    QTest::newRow("below the last row") << "below the rows";
    QTest::newRow("the title row") << "title row";
    QTest::newRow("the indicator column") << "indicator column";
    QTest::newRow("the corner") << "corner";
}

// A double click on any part of the grid is the grid's double click, and
// chooses the current row as the peer.
void ChatList::doubleClickAnywhereInTheGridChooses()
{
    REQUIRE_SERVER();
    QFETCH(QString, part);
    // Made once and kept for all data rows, as in lookUp.
    static SuiteDatabase* db = nullptr;
    if (!db)
        db = new SuiteDatabase(stationRow(1, "A01", "S") + stationRow(2, "B02", "S") + loggedUser(1, "ANA", 1)
                               + loggedUser(2, "BIA", 2));
    chattest::ChatOn opened(*db);
    chat::TFChat& window = opened.window();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The expected peer is the current row, B02, wherever the click lands, so clicks on headers
    // and blank space must not pick another row.
    window.QUsuariosLogados.moveTo(1);
    QTableView* grid = window.GridMaquinas;

    QWidget* target = nullptr;
    QPoint at;
    if (part == "cell") {
        target = grid->viewport();
        at = grid->visualRect(grid->model()->index(1, 0)).center();
    } else if (part == "below the rows") {
        target = grid->viewport();
        // A point near the bottom of the viewport, below both rows, where there is no cell.
        at = QPoint(10, grid->viewport()->height() - 3);
    } else if (part == "title row") {
        target = grid->horizontalHeader()->viewport();
        // The middle of the first column's header.
        at = QPoint(grid->columnWidth(0) / 2, target->height() / 2);
    } else if (part == "indicator column") {
        target = grid->verticalHeader()->viewport();
        // The row header beside row 1.
        at = QPoint(target->width() / 2, grid->rowViewportPosition(1) + grid->rowHeight(1) / 2);
    } else {
        // The table view's corner button is its only direct button child; the count check makes
        // sure the click lands on it.
        const QList<QAbstractButton*> corners =
            grid->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(corners.size(), 1);
        target = corners.front();
        at = target->rect().center();
    }
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    QCOMPARE(chat::SelectedMachine, QByteArray("B02"));
    // Choosing moves the focus to the typing box, whichever part was clicked.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.memSend));
    QVERIFY2(opened.boxes().boxes().isEmpty(), qPrintable(opened.boxes().summary()));
}

// As a data grid keeps its current record in view: after every tick the
// current row is visible, also when the user had scrolled it away.
void ChatList::currentRowStaysInViewAfterEachTick()
{
    REQUIRE_SERVER();
    QString rows;
    for (int i = 1; i <= 40; ++i)
        rows += stationRow(i, QString("EST%1").arg(i, 2, 10, QChar('0')), "S") + loggedUser(i, "U", i);
    SuiteDatabase db(rows);
    chattest::ChatOn opened(db);
    chat::TFChat& window = opened.window();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableView* grid = window.GridMaquinas;
    // True when the current record's row lies wholly inside the grid's viewport.
    const auto currentRowInView = [&] {
        const QRect row = grid->visualRect(grid->model()->index(window.QUsuariosLogados.recNo(), 0));
        return grid->viewport()->rect().contains(row);
    };
    QScrollBar* bar = grid->verticalScrollBar();

    // Row 30 is the 31st row, EST31; it is chosen as the peer and then a tick runs.
    window.QUsuariosLogados.moveTo(30);
    window.btnActivateServerClick();
    window.Timer1Timer();
    QCOMPARE(currentName(window), QString("EST31"));
    QVERIFY(currentRowInView());
    // Scrolling to the top takes row 31 out of view, since forty rows overflow the viewport; the
    // next tick must scroll it back.
    bar->setValue(bar->minimum());
    QVERIFY(!currentRowInView());
    window.Timer1Timer();
    QVERIFY(currentRowInView());

    // No peer in the list: the first row, brought back into view.
    chat::SelectedMachine = "GONE";
    // Scrolled to the bottom first, so row 0 is out of view before the tick makes it current.
    bar->setValue(bar->maximum());
    window.Timer1Timer();
    QCOMPARE(window.QUsuariosLogados.recNo(), 0);
    QVERIFY(currentRowInView());
    QVERIFY2(opened.boxes().boxes().isEmpty(), qPrintable(opened.boxes().summary()));
}

// The suite changes its procedure while the chat runs: the next tick lists
// what the changed one returns, and one that is gone is an error.
void ChatList::procedureChangedWhileTheChatRuns()
{
    REQUIRE_SERVER();
    SuiteDatabase db(stationRow(1, "A01", "S") + stationRow(2, "B02", "S") + loggedUser(1, "ANA", 1)
                     + loggedUser(2, "BIA", 2));
    chattest::ChatOn opened(db);
    chat::TFChat& window = opened.window();
    QCOMPARE(listed(window), QStringList({"A01", "B02"}));

    // SET TERM lets the semicolons inside the body pass through the script. The new body sorts by
    // ORDEM descending, so B02 (ORDEM 2) now comes before A01.
    db.run("SET TERM ^ ;\n"
           "ALTER PROCEDURE SPMAQLOGADAS RETURNS (USUARIO VARCHAR(10), NOMEPC VARCHAR(30), IP VARCHAR(40), "
           "NOCHAT CHAR(1)) AS BEGIN\n"
           "  FOR SELECT U.USUARIO, C.NOMEPC, C.IP, C.NOCHAT FROM USUARIOSLOGADOS U JOIN CONFESTACAOTARVINO C\n"
           "    ON C.CODCONFESTACAOTARVINO = U.CODCONFESTACAOTARVINO ORDER BY U.ORDEM DESC\n"
           "    INTO :USUARIO, :NOMEPC, :IP, :NOCHAT DO SUSPEND;\n"
           "END^\nSET TERM ; ^\n");
    window.Timer1Timer();
    QCOMPARE(listed(window), QStringList({"B02", "A01"}));

    db.run("DROP PROCEDURE SPMAQLOGADAS;");
    // Called directly, the tick's fb::Error reaches the test; the list is left closed and the grid
    // empty, and no box appears.
    QVERIFY_THROWS_EXCEPTION(fb::Error, window.Timer1Timer());
    QVERIFY(!window.QUsuariosLogados.active());
    QCOMPARE(window.GridMaquinas->model()->rowCount(), 0);
    QVERIFY2(opened.boxes().boxes().isEmpty(), qPrintable(opened.boxes().summary()));
}

void ChatList::oneErrorBoxAtATime_data()
{
    QTest::addColumn<QString>("first");
    QTest::newRow("a send's box") << "send";
    QTest::newRow("a close's box") << "close";
    QTest::newRow("the creation's box") << "creation";
}

// While one of the chat's error boxes is open, the refresh ticks that fall
// due fail too; they are skipped rather than stack boxes of their own.
void ChatList::oneErrorBoxAtATime()
{
    REQUIRE_SERVER();
    QFETCH(QString, first);
    // The station is named after this host, so the chat finds it as its own row. For the creation
    // case the settings carry a wrong password, so making the window fails and shows the first
    // box.
    SuiteDatabase db(stationRow(1, chattest::hostName(), "S") + loggedUser(1, "ANA", 1));
    testenv::WindowsRoot root;
    db.writeSettings(root, first == "creation" ? "wrong password" : testenv::serverPassword());

    // The box stays open for more than a refresh interval, and how many
    // boxes are open is looked at all along.
    testenv::BoxWatcher boxes;
    int mostOpen = 0;
    QElapsedTimer open;
    // Each box shown restarts the clock that mayClose reads.
    boxes.onShown = [&](QMessageBox*) { open.start(); };
    // When asked whether a box may close, it counts the visible message boxes and keeps the
    // highest count. It allows the close once more than one box was open, or once the box has been
    // open 3.5 s, which is longer than many 50 ms ticks.
    boxes.mayClose = [&] {
        int visible = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            visible += qobject_cast<QMessageBox*>(widget) && widget->isVisible() ? 1 : 0;
        mostOpen = std::max(mostOpen, visible);
        // Boxes that stacked all go at once, so that a failing run ends.
        return mostOpen > 1 || open.elapsed() > 3500;
    };

    // Made directly rather than through ChatOn, so that its timer runs and its creation is watched
    // by the hooks above.
    chat::TFChat window;
    window.edtLocalPort->setText("0");
    if (first != "creation") {
        QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
        // Every tick fails from here on, and a send finds the list closed.
        window.QUsuariosLogados.close();
        // With the list closed and its query on a missing procedure, every tick that falls due
        // while a box is open fails as well.
        window.QUsuariosLogados.sql = {"select * from NO_SUCH_PROCEDURE"};
        // A 50 ms interval makes many ticks fall due during one open box.
        window.Timer1.setInterval(50);
        if (first == "send") {
            chat::SelectedMachine = "ANYONE";
            window.memSend->setPlainText("oi");
            window.memSend->setFocus();
            // Return in the typing box sends; with the list closed, the send fails and shows the
            // first box.
            QTest::keyClick(window.memSend, Qt::Key_Return);
        } else {
            // The suite holds the own row, so that writing the flag fails.
            chattest::RowsHeldBySuite held(db);
            // Writing the flag fails on the held row, so close returns false and the window stays
            // open after its box.
            QVERIFY(!window.close());
        }
        // Stopped so that no later tick can add a box before the counts are checked.
        window.Timer1.stop();
    }
    // At most one box was open at any time, and only one was shown in all.
    QCOMPARE(mostOpen, 1);
    QCOMPARE(boxes.boxes().size(), 1);
}

void ChatList::databaseGoingAwayAndComingBack()
{
    REQUIRE_SERVER();
    // A server of this test's own, so that stopping it disturbs no other test.
    QTemporaryDir serverDir;
    // The script starts a server in serverDir and writes its settings, FB_PORT among them, to
    // serverDir/env.
    const QString script = testenv::sourceDir() + "/scripts/firebird";
    QCOMPARE(QProcess::execute(script, {"start", serverDir.path()}), 0);
    auto stop = qScopeGuard([&] { QProcess::execute(script, {"stop", serverDir.path()}); });
    QSettings env(serverDir.path() + "/env", QSettings::IniFormat);
    const QByteArray sharedPort = qgetenv("FB_PORT");
    // FB_PORT is switched before SuiteDatabase is made, so the database and the chat both use this
    // server. The guards put the shared port back and stop the server even when a check fails.
    qputenv("FB_PORT", env.value("FB_PORT").toByteArray());
    auto restorePort = qScopeGuard([&] { qputenv("FB_PORT", sharedPort); });

    SuiteDatabase db(stationRow(1, "A01", "S") + stationRow(2, "B02", "S") + loggedUser(1, "ANA", 1)
                     + loggedUser(2, "BIA", 2));
    chattest::ChatOn opened(db);
    chat::TFChat& window = opened.window();
    testenv::BoxWatcher& boxes = opened.boxes();
    window.QUsuariosLogados.moveTo(1);
    // Chooses B02 as the peer before the server goes away.
    window.btnActivateServerClick();

    QCOMPARE(QProcess::execute(script, {"stop", serverDir.path()}), 0);
    // With the server stopped, the tick throws, closes the list and empties the grid, but keeps
    // the chosen peer.
    QVERIFY_THROWS_EXCEPTION(fb::Error, window.Timer1Timer());
    QVERIFY(!window.QUsuariosLogados.active());
    QCOMPARE(window.GridMaquinas->model()->rowCount(), 0);
    QCOMPARE(chat::SelectedMachine, QByteArray("B02"));

    QCOMPARE(QProcess::execute(script, {"restart", serverDir.path()}), 0);
    // After the restart, one tick reopens the list by itself, and the kept peer is current again.
    window.Timer1Timer();
    QCOMPARE(listed(window), QStringList({"A01", "B02"}));
    QCOMPARE(currentName(window), QString("B02"));
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
}

void ChatList::choosingWhileAMessageIsReadDisturbsNothing()
{
    REQUIRE_SERVER();
    SuiteDatabase db(stationRow(1, "A01", "S") + loggedUser(1, "ANA", 1));
    chattest::ChatOn opened(db);
    chat::TFChat& window = opened.window();
    // A free port, so that the sender can connect to the listener that btnActivateServerClick
    // starts on it.
    const quint16 port = loopback::freePort();
    window.edtLocalPort->setText(QString::number(port));
    window.btnActivateServerClick();
    QVERIFY(window.TcpServer1.listening());

    QTcpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(sender.waitForConnected(5000));
    // The first line names the sender, A01, and the message is split across two writes. The 200 ms
    // wait lets the chat read the first half before the peer is chosen again.
    sender.write("A01\r\nfirst half ");
    QVERIFY(sender.waitForBytesWritten(5000));
    QTest::qWait(200);
    // Choosing again with the same port text leaves the listener alone.
    window.btnActivateServerClick();
    window.btnActivateServerClick();
    sender.write("second half\r\n");
    sender.disconnectFromHost();
    // The two halves arrive as one message, so the connection was not dropped between them.
    QTRY_VERIFY_WITH_TIMEOUT(window.memRecv->toPlainText().contains("first half second half"), 10000);
    QVERIFY(window.memRecv->toPlainText().contains(" - A01"));
    QVERIFY(window.TcpServer1.listening());
    QVERIFY2(opened.boxes().boxes().isEmpty(), qPrintable(opened.boxes().summary()));
}

// Builds main with the offscreen platform, the program's application object and the chat's title.
CHATTEST_MAIN(ChatList)

#include "tst_chatlist.moc"
