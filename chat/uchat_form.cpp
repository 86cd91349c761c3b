// The chat window as a whole: its components and layout, the binding of
// events to handlers, and the steps of creation, show and close.
#include "chat/UChat.h"
#include "chat/icon.h"
#include "chat/keys.h"
#include "chat/stationlistmodel.h"

#include "platform/application.h"
#include "platform/centring.h"
#include "platform/fonts.h"
#include "platform/windows.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

namespace chat {

TFChat* FChat = nullptr;
QByteArray SelectedMachine;

namespace {

QFont windowFont()
{
    QFont font = platform::msSansSerif();
    font.setPixelSize(11);
    return font;
}

QLineEdit* hiddenPortEdit(QWidget* parent, int left)
{
    auto* edit = new QLineEdit(QStringLiteral("23"), parent);
    edit->setGeometry(left, 5, 28, 19);
    edit->setFrame(false);
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setMaxLength(32767);
    return edit;
}

QLabel* hiddenLabel(QWidget* parent, const QString& text, int left, int width)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(left, 9, width, 13);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}  // namespace

TFChat::TFChat()
    : Transaction(Database),
      QUsuariosLogados(QStringLiteral("QUsuariosLogados"), Database, Transaction),
      QConfEstacao(QStringLiteral("QConfEstacao"), Database, Transaction)
{
    FChat = this;
    setWindowTitle(QString::fromLatin1(Caption));
    setWindowIcon(programIcon());
    setFont(windowFont());
    buildLayout();
    setUpDataAccess();

    // Qt paints with the threads of its global pool, and each new one needs a
    // descriptor for its event loop; when a flood of connections has brought
    // the process near its descriptor limit, failing to make one ends the
    // program. Threads once made are kept, so painting never needs a new one
    // after the first messages.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    TcpServer1.setAcceptHandler([this](platform::ClientSocket& socket) { TcpServer1Accept(socket); });

    Timer1.setInterval(3000);
    connect(&Timer1, &QTimer::timeout, this, [this] { runGuardedAlone([this] { Timer1Timer(); }); });
    Timer1.start();

    TimePisca.setInterval(1000);
    connect(&TimePisca, &QTimer::timeout, this, [this] { TimePiscaTimer(); });

    platform::setWindowClass(this, QString::fromLatin1(WindowClass));
    platform::keepCloseRequests(this);

    // A failure in the creation steps is shown, and the window is still
    // made and shown. Refresh ticks that fall due while its box is open
    // wait for it to close.
    runGuardedAlone([this] { FormCreate(); });
}

TFChat::~TFChat()
{
    Timer1.stop();
    TimePisca.stop();
    // Every thread of the window ends before its members go: accept handlers
    // waiting for a place give up, the listener cuts the connections being
    // read and joins its threads, and the display threads, whose calls are
    // dropped, end last.
    displayThreads_.close();
    TcpServer1.stop();
    displayThreads_.join();
    if (FChat == this)
        FChat = nullptr;
}

void TFChat::buildLayout()
{
    // Laid out for a client area of 480 x 309 at 96 dpi.
    resize(480, 309);
    platform::centreOnScreen(this);
    setMouseTracking(true);

    memRecv = makePane(this);
    memRecv->setObjectName(QStringLiteral("memRecv"));

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(32);
    Label2 = hiddenLabel(Panel3, QStringLiteral("Remote Port:"), 13, 62);
    edtRemotePort = hiddenPortEdit(Panel3, 80);
    Label3 = hiddenLabel(Panel3, QStringLiteral("Local Port:"), 117, 51);
    edtLocalPort = hiddenPortEdit(Panel3, 174);
    btnActivateServer = new QPushButton(QStringLiteral("Change"), Panel3);
    btnActivateServer->setGeometry(206, 5, 69, 22);
    btnActivateServer->setFocusPolicy(Qt::NoFocus);
    connect(btnActivateServer, &QPushButton::clicked, this, [this] { btnActivateServerClick(); });
    Panel3->setVisible(false);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(108);

    memSend = new QPlainTextEdit(Panel1);
    memSend->setObjectName(QStringLiteral("memSend"));
    setUpTypingBox(memSend);

    GridMaquinas = new QTableView(Panel1);
    GridMaquinas->setObjectName(QStringLiteral("GridMaquinas"));
    GridMaquinas->setFixedWidth(211);

    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    bottom->addWidget(memSend, 1);
    bottom->addWidget(GridMaquinas);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(memRecv, 1);
    column->addWidget(Panel3);
    column->addWidget(Panel1);

    setTabOrder(memSend, GridMaquinas);
    setTabOrder(GridMaquinas, memRecv);

    for (QObject* watched : {static_cast<QObject*>(this), static_cast<QObject*>(memSend),
                             static_cast<QObject*>(memSend->viewport()), static_cast<QObject*>(memRecv),
                             static_cast<QObject*>(memRecv->viewport()), static_cast<QObject*>(GridMaquinas),
                             static_cast<QObject*>(Panel1)})
        watched->installEventFilter(this);
    for (QObject* part : gridParts())
        part->installEventFilter(this);
    memSend->viewport()->setMouseTracking(true);
}

void TFChat::setUpDataAccess()
{
    Database.databaseName = QStringLiteral("D:\\Tarvino\\Dados\\Tarvino.GDB");
    Database.loginPrompt = false;
    Database.sqlDialect = 3;
    Database.defaultTransaction = &Transaction;
    Transaction.params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};

    setUpStationQuery();
    setUpStationList();
}

// What of the grid takes a double click as the grid's own: its rows, its
// title row, its indicator column and the corner where the two meet.
QList<QObject*> TFChat::gridParts() const
{
    QList<QObject*> parts{GridMaquinas->viewport(), GridMaquinas->horizontalHeader()->viewport(),
                          GridMaquinas->verticalHeader()->viewport()};
    for (QAbstractButton* corner : GridMaquinas->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        parts << corner;
    return parts;
}

bool TFChat::isPartOfGrid(QObject* watched) const
{
    return gridParts().contains(watched);
}

// Key preview: the window's key handlers see every key before the control
// that has the focus.
bool TFChat::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab and Shift+Tab move the focus and are not seen as keys.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return false;
        // Keys reach the filter of each widget they bubble through; the
        // window's handlers run once, for the widget that has the focus.
        if (watched != focusWidget() && !(watched == this && focusWidget() == nullptr))
            return false;
        bool consumed = false;
        platform::Application::guarded([&] {
            FormKeyDown(virtualKeyFromQt(key->key()), key->modifiers());
            const QString text = key->text();
            if (text.isEmpty())
                return;
            QChar c = text.front();
            FormKeyPress(c);
            if (watched == memSend) {
                memSendKeyPress(c);
                consumed = c.isNull();
            } else if (watched == GridMaquinas) {
                GridMaquinasKeyPress(c);
                consumed = c.isNull();
            }
        });
        return consumed;
    }
    case QEvent::MouseMove:
        if (watched == memSend->viewport())
            platform::Application::guarded([this] { memSendMouseMove(); });
        return false;
    case QEvent::MouseButtonRelease:
        if (watched == memSend->viewport())
            platform::Application::guarded([this] { memSendClick(); });
        return false;
    case QEvent::MouseButtonDblClick:
        if (isPartOfGrid(watched)) {
            platform::Application::guarded([this] { GridMaquinasDblClick(); });
            return true;
        }
        return false;
    case QEvent::FocusIn: {
        // Focus that comes back with the window (switching back from another
        // program) does not count as entering a control.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason)
            return false;
        if (watched == memSend)
            platform::Application::guarded([this] { memSendEnter(); });
        else if (watched == memRecv)
            platform::Application::guarded([this] { memRecvEnter(); });
        return false;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TFChat::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activatedOnce_) {
        activatedOnce_ = true;
        platform::Application::guarded([this] { FormActivate(); });
    }
    QWidget::changeEvent(event);
}

void TFChat::mousePressEvent(QMouseEvent* event)
{
    platform::Application::guarded([this] { FormClick(); });
    QWidget::mousePressEvent(event);
}

void TFChat::mouseMoveEvent(QMouseEvent* event)
{
    platform::Application::guarded([this] { FormMouseMove(); });
    QWidget::mouseMoveEvent(event);
}

void TFChat::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_ || event->spontaneous())
        return;
    shown_ = true;
    platform::Application::guarded([this] { FormShow(); });
}

void TFChat::closeEvent(QCloseEvent* event)
{
    // A failed close is shown and abandoned: the window stays open.
    if (!platform::Application::guarded([this] { FormClose(); }))
        event->ignore();
    else
        event->accept();
}

void TFChat::FormCreate()
{
    ConfigureDatabase();
    QConfEstacao.open();
    writeOwnChatFlag("S");
    QUsuariosLogados.open();
}

void TFChat::FormShow()
{
    memRecv->setFocus();
    memSend->setFocus();
    switchListenerOn(edtLocalPort->text());
    GridMaquinas->setFocus();
}

void TFChat::FormClose()
{
    QUsuariosLogados.close();
    // When the station table never opened (the database was unreachable at
    // start) there is no row to write, and the close completes.
    if (QConfEstacao.active())
        writeOwnChatFlag("N");
    QConfEstacao.close();
}

}  // namespace chat
