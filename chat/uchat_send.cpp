// The typing box and sending a message to the chat peer: one connection per
// message, the own host name and the box's lines, each ending in CR LF.
#include "chat/UChat.h"
#include "chat/headers.h"

#include "platform/clock.h"
#include "platform/text.h"

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace chat {

void setUpTypingBox(QPlainTextEdit* box)
{
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setTabChangesFocus(true);
}

QStringList TFChat::typedLines() const
{
    QStringList lines;
    const QTextDocument* document = memSend->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    for (QTextBlock paragraph = document->begin(); paragraph.isValid(); paragraph = paragraph.next()) {
        // After a final line break there is no further line.
        if (!paragraph.next().isValid() && paragraph.text().isEmpty())
            break;
        layout->blockBoundingRect(paragraph);  // lays the paragraph out at the box's width
        const QString text = paragraph.text();
        const QTextLayout* rows = paragraph.layout();
        for (int i = 0; i < rows->lineCount(); ++i) {
            const QTextLine row = rows->lineAt(i);
            QString line = text.mid(row.textStart(), row.textLength());
            if (line.endsWith(QChar::LineSeparator))
                line.chop(1);
            // Pasted text may bring a NUL, which a Windows box cannot hold
            // and the peer would take for the end of the line.
            line.remove(QChar(0));
            lines << line;
        }
    }
    return lines;
}

void TFChat::memSendKeyPress(QChar& key)
{
    if (key == QChar(13)) {
        key = QChar(0);
        StopFlashing();
        SendChatMessage();
    }
}

void TFChat::SendChatMessage()
{
    if (!LocateMachine(SelectedMachine)) {
        memSend->setPlainText(QStringLiteral("USUÁRIO DESCONECTADO\n"));
        memSend->moveCursor(QTextCursor::End);
        return;
    }

    TcpClient1.setRemoteHost(QUsuariosLogadosNOMEPC().asBytes());
    TcpClient1.setRemotePort(edtRemotePort->text());
    // Closes the connection however the send ends.
    const auto disconnect = qScopeGuard([this] { TcpClient1.disconnect(); });

    // The echo shows the lines as they went out: what code page 1252 cannot
    // hold is a '?' there as on the peer's screen.
    QStringList lines;
    QByteArrayList sent;
    for (const QString& line : typedLines()) {
        sent << platform::toCp1252(line);
        lines << platform::fromCp1252(sent.constLast());
    }
    if (TcpClient1.connect()) {
        TcpClient1.sendLine(GetLocalHostName());
        for (const QByteArray& line : sent)
            TcpClient1.sendLine(line);
    }

    const QString peer = QUsuariosLogadosUSUARIO().isNull() ? QUsuariosLogadosNOMEPC().asString()
                                                            : QUsuariosLogadosUSUARIO().asString();
    AppendColoredLine(sentHeader(peer, platform::longTimeString(platform::now().time())), clBlack);
    for (const QString& line : lines) {
        UpdateView();
        AppendColoredLine(line, clBlack);
    }
    UpdateView();
    memSend->clear();
}

}  // namespace chat
