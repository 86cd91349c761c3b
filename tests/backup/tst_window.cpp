// The backup window as the user sees it: its frame, its components, the
// status lines and the close button.
#include "backup/UPrincipal.h"
#include "backup/statuspane.h"
#include "platform/application.h"
#include "tests/backup/backupfixture.h"
#include "tests/support/boxwatcher.h"
#include "tests/support/fixedclock.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <optional>

using backup::TFPrincipal;
using backuptest::statusLines;

class BackupWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void frame();
    void components_data();
    void components();
    void panes();
    void onlyThePanesTakeTheFocus();
    void timerIsTenSecondsAndOffWithoutAPlan();
    void statusLineTakesItsColourAndSize();
    void statusLineGoesAtTheEndWhateverIsSelected();
    void fullStatusPaneDropsItsOldestLines();
    void exitButtonClosesTheWindow();

private:
    std::optional<testenv::FixedClock> clock_;
    std::unique_ptr<testenv::WindowsRoot> root_;
    std::unique_ptr<TFPrincipal> window_;
};

void BackupWindow::init()
{
    root_ = std::make_unique<testenv::WindowsRoot>();
    clock_.emplace(backuptest::tuesdayAt(9, 0));
    // Today's flag is 0, so each window starts with its timer off and one "no backup today" status
    // line.
    backuptest::Hive{QStringList{backuptest::dword("Terça", 0)}, {}}.writeTo(*root_);
    window_ = std::make_unique<TFPrincipal>();
}

void BackupWindow::cleanup()
{
    window_.reset();
    root_.reset();
    clock_.reset();
}

void BackupWindow::frame()
{
    TFPrincipal& w = *window_;
    QCOMPARE(w.windowTitle(), QString("Gravolin - Sistema de Backup FireBird/InterBase"));
    // Minimum and maximum equal to the size make the window a fixed size.
    QCOMPARE(w.size(), QSize(724, 408));
    QCOMPARE(w.minimumSize(), QSize(724, 408));
    QCOMPARE(w.maximumSize(), QSize(724, 408));
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!w.windowIcon().isNull());
}

void BackupWindow::components_data()
{
    QTest::addColumn<QString>("name");
    // The top-left corner is found by mapping the widget's (0, 0) into the window's coordinates.
    QTest::addColumn<QRect>("place");  // in the window's client area
    QTest::newRow("reStatus") << "reStatus" << QRect(0, 0, 513, 343);
    QTest::newRow("Panel2") << "Panel2" << QRect(513, 0, 211, 343);
    QTest::newRow("Image1") << "Image1" << QRect(514, 1, 209, 151);
    QTest::newRow("Memo1") << "Memo1" << QRect(514, 152, 209, 190);
    QTest::newRow("Panel1") << "Panel1" << QRect(0, 343, 724, 46);
    QTest::newRow("sbSair") << "sbSair" << QRect(678, 344, 45, 45);
    QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 389, 724, 19);
}

void BackupWindow::components()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    auto* component = window_->findChild<QWidget*>(name);
    QVERIFY(component);
    QCOMPARE(QRect(component->mapTo(window_.get(), QPoint(0, 0)), component->size()), place);
}

void BackupWindow::panes()
{
    TFPrincipal& w = *window_;
    QVERIFY(w.reStatus->isReadOnly());
    QVERIFY(w.reStatus->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(w.reStatus->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w.reStatus->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w.reStatus->lineWrapMode(), QTextEdit::WidgetWidth);
    QCOMPARE(w.reStatus->font().pointSize(), 8);
    QVERIFY(w.reStatus->font().fixedPitch());

    QVERIFY(!w.Memo1->isReadOnly());
    QCOMPARE(w.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(w.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(w.Memo1->toPlainText().isEmpty());

    QVERIFY(!w.Image1->pixmap().isNull());
    QVERIFY(w.Image1->hasScaledContents());
    QVERIFY(!w.sbSair->icon().isNull());
    QVERIFY(w.sbSair->autoRaise());
    QVERIFY(w.sbSair->text().isEmpty());
    QVERIFY(w.StatusBar1->currentMessage().isEmpty());
}

void BackupWindow::onlyThePanesTakeTheFocus()
{
    TFPrincipal& w = *window_;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QList<QWidget*> chain;
    QWidget* next = w.reStatus;
    // Walks the focus chain once around from reStatus back to itself and keeps only the widgets
    // that accept Tab focus.
    do {
        if (next->focusPolicy() & Qt::TabFocus)
            chain << next;
        next = next->nextInFocusChain();
    } while (next != w.reStatus);
    QCOMPARE(chain, QList<QWidget*>({w.reStatus, w.Memo1}));
}

void BackupWindow::timerIsTenSecondsAndOffWithoutAPlan()
{
    // A repeating 10-second timer, left off because today is not planned.
    QCOMPARE(window_->Timer.interval(), 10000);
    QVERIFY(!window_->Timer.isSingleShot());
    QVERIFY(!window_->Timer.isActive());
}

void BackupWindow::statusLineTakesItsColourAndSize()
{
    TFPrincipal& w = *window_;
    w.AddStatusLine("first", backup::clGreen, 10);
    // A colour number of 0x00FF00FF comes out as magenta, (255, 0, 255), and clGreen as (0, 128,
    // 0).
    w.AddStatusLine("second", 0x00FF00FF, 14);
    const auto lines = statusLines(w.reStatus);
    QCOMPARE(lines.size(), 3);  // after the start-up's line
    QCOMPARE(lines[1].text, QString("first"));
    QCOMPARE(lines[1].color, QColor(0, 128, 0));
    QCOMPARE(lines[1].pointSize, 10.0);
    QCOMPARE(lines[2].text, QString("second"));
    QCOMPARE(lines[2].color, QColor(255, 0, 255));
    QCOMPARE(lines[2].pointSize, 14.0);
    QVERIFY(w.reStatus->toPlainText().endsWith("second\n"));
    QVERIFY(w.reStatus->textCursor().atEnd());
}

void BackupWindow::statusLineGoesAtTheEndWhateverIsSelected()
{
    TFPrincipal& w = *window_;
    w.AddStatusLine("selected by the user", backup::clNavy, 12);
    w.AddStatusLine("last", backup::clNavy, 12);
    // Selects the whole of block 1, the first added line, as a user's mouse could.
    QTextCursor selection(w.reStatus->document()->findBlockByNumber(1));
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    w.reStatus->setTextCursor(selection);

    w.AddStatusLine("appended", backup::clGreen, 10);
    const auto lines = statusLines(w.reStatus);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[1].text, QString("selected by the user"));
    QCOMPARE(lines[1].color, QColor(0, 128, 0));  // the selection took the colour
    QCOMPARE(lines[2].text, QString("last"));
    QCOMPARE(lines[3].text, QString("appended"));
    QCOMPARE(lines[3].color, QColor(0, 128, 0));
    QCOMPARE(lines[3].pointSize, 10.0);
    // The new line still goes after "last", and the cursor is left at the end rather than on the
    // selection.
    QVERIFY(w.reStatus->textCursor().atEnd());
}

void BackupWindow::fullStatusPaneDropsItsOldestLines()
{
    TFPrincipal& w = *window_;
    // After %1 becomes five digits each line is 102 characters before its line break, so the loop
    // writes somewhat over twice the pane's capacity.
    const QString line = QString("Backup Finalizado às 14:00:%1 horas ").leftJustified(99, QLatin1Char('.'));
    int written = 0;
    // Well past the pane's capacity: every line must still go in.
    for (; written < 2 * backup::StatusPaneCapacity / 100; ++written)
        w.AddStatusLine(line.arg(written, 5, 10, QLatin1Char('0')), backup::clGreen, 10);

    const QString text = w.reStatus->toPlainText();
    // The kept text stays within the capacity but within 100 characters of it, so no more than
    // about one line's worth beyond what is needed is dropped.
    QVERIFY2(text.size() <= backup::StatusPaneCapacity, qPrintable(QString::number(text.size())));
    QVERIFY(text.size() > backup::StatusPaneCapacity - 100);
    const auto lines = statusLines(w.reStatus);
    // Whole lines went, oldest first; the newest is the last one.
    QCOMPARE(lines.last().text, line.arg(written - 1, 5, 10, QLatin1Char('0')));
    // The kept lines are the newest in an unbroken run, so the first kept index is the number
    // written minus the number kept.
    const int firstKept = written - int(lines.size());
    QCOMPARE(lines.first().text, line.arg(firstKept, 5, 10, QLatin1Char('0')));
    // The start-up's line was the oldest, so it is the first to go.
    QVERIFY(!text.contains("Não existe Backup agendado"));
    QCOMPARE(lines.last().color, QColor(0, 128, 0));
}

void BackupWindow::exitButtonClosesTheWindow()
{
    TFPrincipal& w = *window_;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The watcher is made before the click, so any box the click opens would be caught.
    testenv::BoxWatcher boxes;
    QTest::mouseClick(w.sbSair, Qt::LeftButton);
    QTRY_VERIFY(!w.isVisible());
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));  // no question asked
}

GRAVOLIN_WINDOW_TEST_MAIN(BackupWindow)
#include "tst_window.moc"
