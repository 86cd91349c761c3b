// The bounded rich-text pane: lines added at the end in one change, the
// oldest whole lines dropped to make room, the end brought into view, and
// the selection kept out of sight while the pane lacks the focus.
#include "guitest.h"
#include "platform/richtextpane.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QVBoxLayout>
#include <memory>

using platform::RichTextPane;

namespace {

constexpr qsizetype Limit = 6400;

QTextCharFormat format(const QColor& colour, qreal points)
{
    QTextCharFormat result;
    result.setForeground(colour);
    result.setFontPointSize(points);
    return result;
}

// The lines of the pane; the empty line after the last line break is none.
QStringList linesOf(const RichTextPane& pane)
{
    QStringList lines;
    for (QTextBlock line = pane.document()->begin(); line.isValid() && line.next().isValid(); line = line.next())
        lines << line.text();
    return lines;
}

QTextCharFormat formatOfLine(const RichTextPane& pane, int line)
{
    QTextCursor inside(pane.document()->findBlockByNumber(line));
    inside.movePosition(QTextCursor::NextCharacter);
    return inside.charFormat();
}

bool endInView(const RichTextPane& pane)
{
    QTextCursor end(pane.document());
    end.movePosition(QTextCursor::End);
    return pane.viewport()->rect().contains(pane.cursorRect(end));
}

QStringList numberedLines(const QString& prefix, int count, int length)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << (prefix + QString::number(i).rightJustified(5, QLatin1Char('0'))).leftJustified(length, 'x').left(length);
    return lines;
}

// A shown window with the pane and a second control to take the focus.
struct PaneWindow {
    explicit PaneWindow(qsizetype trimTarget = Limit)
    {
        window.resize(320, 200);
        pane = new RichTextPane(Limit, trimTarget, &window);
        other = new QLineEdit(&window);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(pane, 1);
        column->addWidget(other);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the pane's window was not exposed");
    }

    QWidget window;
    RichTextPane* pane = nullptr;
    QLineEdit* other = nullptr;
};

}  // namespace

class RichTextPaneTest : public QObject {
    Q_OBJECT
private slots:
    void appendKeepsTheNewestWholeLines_data();
    void appendKeepsTheNewestWholeLines();
    void linesAreReadOnlyAndWrapped();
    void selectionOutOfSightWithoutFocus_data();
    void selectionOutOfSightWithoutFocus();
};

void RichTextPaneTest::appendKeepsTheNewestWholeLines_data()
{
    QTest::addColumn<int>("trimTarget");
    QTest::addColumn<int>("before");      // lines of 99 characters in the pane before
    QTest::addColumn<int>("lineCount");   // lines of the new text
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<int>("keptBefore");  // of the old lines, how many stay
    QTest::addColumn<int>("keptNew");     // of the new ones
    // Dropping down to a trim target below the limit, as the chat does, and
    // dropping just what the new text needs, as the backup does.
    for (const int trimTarget : {4800, int(Limit)}) {
        const bool toTarget = trimTarget < Limit;
        const char* mode = toTarget ? "to the trim target" : "just what is needed";
        QTest::addRow("%s: into an empty pane", mode) << trimTarget << 0 << 3 << 10 << 0 << 3;
        QTest::addRow("%s: fits beside what is there", mode) << trimTarget << 10 << 5 << 20 << 10 << 5;
        QTest::addRow("%s: fills the pane exactly", mode) << trimTarget << 63 << 1 << 99 << 63 << 1;
        QTest::addRow("%s: an empty line into a full pane", mode)
            << trimTarget << 64 << 1 << 0 << (toTarget ? 47 : 63) << 1;
        QTest::addRow("%s: makes room", mode) << trimTarget << 64 << 30 << 99 << (toTarget ? 18 : 34) << 30;
        QTest::addRow("%s: many short lines into a full pane", mode) << trimTarget << 64 << 5000 << 1 << 0 << 3200;
        QTest::addRow("%s: larger than the whole pane", mode) << trimTarget << 64 << 100 << 99 << 0 << 64;
        QTest::addRow("%s: one line longer than the whole pane", mode) << trimTarget << 10 << 1 << 7000 << 0 << 1;
    }
}

void RichTextPaneTest::appendKeepsTheNewestWholeLines()
{
    QFETCH(int, trimTarget);
    QFETCH(int, before);
    QFETCH(int, lineCount);
    QFETCH(int, lineLength);
    QFETCH(int, keptBefore);
    QFETCH(int, keptNew);
    PaneWindow shown(trimTarget);
    RichTextPane& pane = *shown.pane;
    const QTextCharFormat oldFormat = format(Qt::red, 10);
    const QTextCharFormat newFormat = format(Qt::blue, 14);
    const QStringList old = numberedLines(QStringLiteral("old "), before, 99);
    for (const QString& line : old)
        pane.appendLine(line, oldFormat);
    // As the chat leaves it after each message: all selected, and the user
    // scrolled back to the top.
    pane.selectAll();
    pane.verticalScrollBar()->setValue(0);

    const QStringList incoming = numberedLines(QStringLiteral("new "), lineCount, lineLength);
    QSignalSpy changes(pane.document(), &QTextDocument::contentsChange);
    pane.appendLines(incoming, newFormat);
    QCOMPARE(changes.size(), 1);

    const QStringList expected = old.mid(before - keptBefore) + incoming.mid(lineCount - keptNew);
    QCOMPARE(linesOf(pane), expected);
    const QString text = pane.toPlainText();
    QCOMPARE(text, expected.join('\n') + '\n');
    QCOMPARE(pane.textLength(), text.size());
    for (int line = 0; line < expected.size(); ++line) {
        if (expected.at(line).isEmpty())
            continue;
        const QTextCharFormat written = formatOfLine(pane, line);
        const QTextCharFormat& wanted = line < keptBefore ? oldFormat : newFormat;
        QCOMPARE(written.foreground().color(), wanted.foreground().color());
        QCOMPARE(written.fontPointSize(), wanted.fontPointSize());
    }
    QVERIFY(pane.textCursor().atEnd());
    QVERIFY(!pane.textCursor().hasSelection());
    QTRY_VERIFY(endInView(pane));
}

void RichTextPaneTest::linesAreReadOnlyAndWrapped()
{
    PaneWindow shown;
    RichTextPane& pane = *shown.pane;
    QVERIFY(pane.isReadOnly());
    QVERIFY(pane.textInteractionFlags() & Qt::TextSelectableByKeyboard);

    const QString longLine = QString("muito longa ").repeated(60);
    pane.appendLine(QStringLiteral("primeira"), {});
    pane.appendLine(QString(), {});
    pane.appendLine(longLine, {});
    QCOMPARE(pane.toPlainText(), "primeira\n\n" + longLine + "\n");
    QVERIFY(pane.document()->findBlockByNumber(2).layout()->lineCount() > 1);

    pane.setFocus();
    QTest::keyClicks(&pane, "typed");
    QCOMPARE(pane.toPlainText(), "primeira\n\n" + longLine + "\n");
}

enum class Away { OtherControl, Popup, Background };
Q_DECLARE_METATYPE(Away)

void RichTextPaneTest::selectionOutOfSightWithoutFocus_data()
{
    QTest::addColumn<bool>("hides");          // switched on, as the chat's pane
    QTest::addColumn<Away>("away");           // how the focus goes
    QTest::addColumn<bool>("reselectedAway"); // the program selects the first line meanwhile
    QTest::addColumn<bool>("shownAway");      // a selection shows while the focus is away
    QTest::newRow("focus to another control") << true << Away::OtherControl << false << false;
    QTest::newRow("a context menu takes the focus") << true << Away::Popup << false << true;
    QTest::newRow("window in the background, the program's own move")
        << true << Away::Background << false << false;
    QTest::newRow("selected again while away") << true << Away::OtherControl << true << true;
    QTest::newRow("not switched on") << false << Away::OtherControl << false << true;
}

void RichTextPaneTest::selectionOutOfSightWithoutFocus()
{
    QFETCH(bool, hides);
    QFETCH(Away, away);
    QFETCH(bool, reselectedAway);
    QFETCH(bool, shownAway);
    PaneWindow shown;
    RichTextPane& pane = *shown.pane;
    if (hides)
        pane.hideSelectionWithoutFocus();
    for (const QString& line : numberedLines(QStringLiteral("linha "), 40, 30))
        pane.appendLine(line, {});
    shown.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    pane.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(pane.hasFocus());
    pane.selectAll();
    pane.verticalScrollBar()->setValue(pane.verticalScrollBar()->maximum() / 2);
    const int scrolled = pane.verticalScrollBar()->value();

    QMenu menu;
    QWidget elsewhere;
    switch (away) {
    case Away::OtherControl:
        shown.other->setFocus(Qt::TabFocusReason);
        break;
    case Away::Popup:
        menu.addAction(QStringLiteral("Copy"));
        menu.popup(pane.mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        break;
    case Away::Background:
        elsewhere.resize(100, 50);
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        // As the chat's view update step goes there: a new selection, focus
        // moves that send no focus events, and the step's own call last.
        pane.selectAll();
        shown.other->setFocus(Qt::OtherFocusReason);
        QVERIFY(pane.textCursor().hasSelection());
        pane.hideSelectionUnlessFocused();
        break;
    }
    if (away != Away::Popup)  // a popup leaves the focus widget as it is
        QTRY_VERIFY(!pane.hasFocus());
    QString selected = pane.document()->toPlainText().replace('\n', QChar::ParagraphSeparator);
    if (reselectedAway) {
        QTextCursor first(pane.document());
        first.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        pane.setTextCursor(first);
        selected = first.selectedText();
        pane.verticalScrollBar()->setValue(scrolled);
    }
    QCOMPARE(pane.textCursor().hasSelection(), shownAway);
    QCOMPARE(pane.verticalScrollBar()->value(), scrolled);

    menu.close();
    if (away == Away::Background) {
        shown.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    }
    pane.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(pane.hasFocus());
    QCOMPARE(pane.textCursor().selectedText(), selected);
    QCOMPARE(pane.verticalScrollBar()->value(), scrolled);
}

PLATFORM_GUI_TEST_MAIN(RichTextPaneTest)
#include "tst_richtextpane.moc"
