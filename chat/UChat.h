#pragma once
// The chat window TFChat and its display thread TClientDataThread.
#include "chat/displaythreads.h"
#include "firebird/database.h"
#include "firebird/query.h"
#include "firebird/transaction.h"
#include "firebird/updatesql.h"
#include "platform/colorref.h"
#include "platform/listener.h"
#include "platform/richtextpane.h"
#include "platform/tcpclient.h"

#include <cstddef>
#include <functional>

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTextEdit;
class QKeyEvent;

namespace chat {

class StationListModel;

// The host name as the socket layer reports it, afresh at each call.
QByteArray GetLocalHostName();

// The "TColor" values the chat uses: 0x00BBGGRR.
inline constexpr quint32 clBlack = 0x000000;
inline constexpr quint32 clBlue = 0xFF0000;
using platform::colorFromTColor;

// The conversation pane with its settings, and the settings of the typing box
// (uchat_pane.cpp, uchat_send.cpp); the constructor makes the controls.
platform::RichTextPane* makePane(QWidget* parent);
void setUpTypingBox(QPlainTextEdit* box);

class TFChat : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* WindowClass = "TFChat";
    static constexpr const char* Caption = "Conversa";
    static constexpr const char* ApplicationTitle = "K.T.-Conversa";

    TFChat();
    ~TFChat() override;

    // --- components, in the order of the class's fields ---
    platform::TcpServer TcpServer1;
    platform::TcpClient TcpClient1;
    QWidget* Panel1 = nullptr;
    QPlainTextEdit* memSend = nullptr;
    QWidget* Panel3 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* edtRemotePort = nullptr;
    QLineEdit* edtLocalPort = nullptr;
    QPushButton* btnActivateServer = nullptr;
    platform::RichTextPane* memRecv = nullptr;
    QTableView* GridMaquinas = nullptr;
    // Made first of the data-access components: it loads the client
    // library, and when that fails the window is not made.
    fb::Database Database;
    fb::Transaction Transaction;
    fb::Query QUsuariosLogados;
    StationListModel* DsUsuariosLogados = nullptr;
    QTimer Timer1;
    fb::Query QConfEstacao;
    fb::UpdateSql UpConfEstacao;
    QTimer TimePisca;

    // Field components of the workstation list.
    fb::Field& QUsuariosLogadosUSUARIO() { return QUsuariosLogados.fieldByName("USUARIO"); }
    fb::Field& QUsuariosLogadosNOMEPC() { return QUsuariosLogados.fieldByName("NOMEPC"); }

    // --- handlers ---
    void FormCreate();
    void FormShow();
    // Throws when the close fails; the window then stays open.
    void FormClose();
    void FormActivate();
    void FormClick();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormKeyPress(QChar& key);
    void FormMouseMove();
    void memSendClick();
    void memSendEnter();
    void memSendKeyPress(QChar& key);
    void memSendMouseMove();
    void memRecvEnter();
    void GridMaquinasDblClick();
    void GridMaquinasKeyPress(QChar& key);
    void btnActivateServerClick();
    // Worker thread. Reads one message of at most ReceivedTextLimit
    // characters, then hands it to a display thread.
    void TcpServer1Accept(platform::ClientSocket& clientSocket);
    void Timer1Timer();
    void TimePiscaTimer();
    void QConfEstacaoAfterPost(fb::Query& dataSet);
    void QConfEstacaoAfterDelete(fb::Query& dataSet);

    // --- operations ---
    void AppendColoredLine(const QString& text, quint32 color);
    void UpdateView();  // the pane's view update step
    void StopFlashing();
    void StartFlashing();
    void ReadIniSettings(QString& ip, QString& unidade, QString& senha, QString& tipoServidor, QString& dir);
    void SendChatMessage();
    // The look-up by workstation name on the workstation list.
    bool LocateMachine(const QByteArray& name);
    // The lines of the typing box as the box displays them.
    QStringList typedLines() const;
    // Appends received lines at the end of the pane, in the insertion colour.
    void appendReceivedLines(const QStringList& lines);

    // Whether this is the active window of the window system.
    bool isActiveChatWindow() const;

    // Called by the display thread, on the main thread.
    Q_INVOKABLE void DeliverLines(QStringList* buffer);

    // What one connection can put into the pane: its lines (the host name's
    // included) and a line break for each, in characters, and at most so
    // many lines. The rest of the message is never read: the connection is
    // cut there. Room is left in the pane's bound for the header, which is
    // longer than the host name it replaces, so a message never pushes out
    // its own first lines. Each line costs memory of its own, so a message
    // of one-character lines is bounded in lines too; a message typed into
    // the box, wrapped at its width, stays well within both.
    static constexpr qsizetype ReceivedTextLimit = 60 * 1024;
    static constexpr qsizetype ReceivedLineLimit = 2048;

    // Display threads alive at this moment, for tests and benchmarks.
    int displayThreadCount() const { return displayThreads_.alive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildLayout();
    void setUpDataAccess();
    void setUpStationQuery();
    void setUpStationList();
    void ConfigureDatabase();
    void writeOwnChatFlag(const QByteArray& value);
    void writeOwnChatFlagOnce(const QByteArray& value);
    void switchListenerOn(const QString& portText);
    QList<QObject*> gridParts() const;
    bool isPartOfGrid(QObject* watched) const;
    // A focus move of the program's own, with the entry event of the control
    // that receives it also in a window in the background.
    void moveFocus(QWidget* control);

    // Runs a step under the default error handling unless an error box is
    // open: a refresh tick that falls due while any of the chat's error
    // boxes is open (of the creation, a send, a close or an earlier tick)
    // is skipped instead of stacking a second box on it.
    void runGuardedAlone(const std::function<void()>& step);

    DisplayThreads displayThreads_;

    bool shown_ = false;
    bool activatedOnce_ = false;
};

// Program-wide values of the module.
extern TFChat* FChat;
extern QByteArray SelectedMachine;

// The display thread of one received connection; frees itself when done.
//
// A plain system thread rather than a QThread: a QThread brings an event
// dispatcher with descriptors of its own, and while the main thread is busy
// every received message waits in one of these, so a burst would run the
// program out of descriptors.
class TClientDataThread {
public:
    // The thread only waits for the main thread to take its lines, so it
    // needs little stack. A small one is also what keeps its making cheap:
    // the listener's worker makes one per message before it can take the
    // next connection off the listen queue.
    static constexpr std::size_t StackSize = 256 * 1024;

    // Makes the display thread of one message, with its place among the
    // window's display threads, its lines and the pane, and starts it. The
    // thread frees itself (and gives its place back) once the main thread
    // has had the lines, or the window has gone. Throws std::system_error
    // when no thread can be made; the place is then given back at once.
    static void Start(DisplayThreads::Place place, QStringList buffer, QTextEdit* target);

    TClientDataThread(const TClientDataThread&) = delete;
    TClientDataThread& operator=(const TClientDataThread&) = delete;

    QStringList Buffer;
    QPointer<QTextEdit> Target;

private:
    TClientDataThread(DisplayThreads::Place place, QStringList buffer, QTextEdit* target);
    static void* threadMain(void* self);
    void Execute();

    DisplayThreads::Place place_;
};

}  // namespace chat
