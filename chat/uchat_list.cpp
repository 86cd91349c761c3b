// The list of workstations whose chat is open, the chat peer chosen in it,
// and switching the listener on.
#include "chat/UChat.h"
#include "chat/stationlistmodel.h"

#include "platform/application.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QLineEdit>
#include <QTableView>

namespace chat {

void TFChat::setUpStationList()
{
    // Only stations whose NOCHAT flag is 'S' are listed.
    QUsuariosLogados.sql = {QStringLiteral("SELECT * FROM SPMAQLOGADAS"), QStringLiteral("WHERE NOCHAT='S'")};
    QUsuariosLogados.addField({QStringLiteral("USUARIO"), fb::FieldKind::String, 10, QStringLiteral("Usuário"), false});
    QUsuariosLogados.addField({QStringLiteral("NOMEPC"), fb::FieldKind::String, 30, QStringLiteral("Máquina"), false});
    QUsuariosLogados.addField({QStringLiteral("IP"), fb::FieldKind::String, 40, QString(), false});
    QUsuariosLogados.addField({QStringLiteral("NOCHAT"), fb::FieldKind::FixedString, 1, QString(), false});

    // Only USUARIO and NOMEPC become grid columns; IP and NOCHAT are fetched but not shown. Each
    // change the query reports is passed to the model's refresh.
    DsUsuariosLogados = new StationListModel(QUsuariosLogados, {QStringLiteral("USUARIO"), QStringLiteral("NOMEPC")}, this);
    QUsuariosLogados.dataChanged = [this] { DsUsuariosLogados->refresh(); };

    GridMaquinas->setModel(DsUsuariosLogados);
    GridMaquinas->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridMaquinas->setSelectionMode(QAbstractItemView::SingleSelection);
    GridMaquinas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridMaquinas->setTabKeyNavigation(false);
    GridMaquinas->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    GridMaquinas->horizontalHeader()->setStretchLastSection(false);
    GridMaquinas->horizontalHeader()->setHighlightSections(false);
    GridMaquinas->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridMaquinas->verticalHeader()->setDefaultSectionSize(17);
    GridMaquinas->verticalHeader()->setFixedWidth(12);
    GridMaquinas->setColumnWidth(0, 68);
    GridMaquinas->setColumnWidth(1, 107);

    // The grid shows the list's current row; moving in the grid moves it.
    connect(DsUsuariosLogados, &StationListModel::currentRowChanged, this, [this](int row) {
        // A negative row means the query is not active, so the grid drops its selection.
        if (row < 0) {
            GridMaquinas->selectionModel()->clear();
            return;
        }
        const QModelIndex index = DsUsuariosLogados->index(row, 0);
        if (GridMaquinas->currentIndex().row() != row)
            GridMaquinas->setCurrentIndex(index);
        GridMaquinas->selectRow(row);
        // A data grid keeps its current record in view, also after the user
        // scrolled it away.
        GridMaquinas->scrollTo(index);
    });
    // Grid to query: the row check stops a move that only echoes the query's own current row,
    // which the connection above has just set in the grid.
    connect(GridMaquinas->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && QUsuariosLogados.active() && current.row() != QUsuariosLogados.recNo())
                    QUsuariosLogados.moveTo(current.row());
            });
}

bool TFChat::LocateMachine(const QByteArray& name)
{
    // The search goes by machine name rather than row number, so the chosen station can be found
    // again after a reload shifts the rows.
    return QUsuariosLogados.locate(QStringLiteral("NOMEPC"), name);
}

void TFChat::runGuardedAlone(const std::function<void()>& step)
{
    // While an error box is open the step is skipped, not queued, so a failing three-second tick
    // cannot stack one box on another.
    if (platform::Application::errorBoxOpen())
        return;
    platform::Application::guarded(step);
}

void TFChat::Timer1Timer()
{
    // The grid is told once, at the end of the tick, however it ends: not
    // emptied at the close and filled again at the open.
    QUsuariosLogados.disableControls();
    // The guard re-enables controls on every exit, including an exception from open, so the grid
    // is never left detached from the query.
    const auto tellGrid = qScopeGuard([this] { QUsuariosLogados.enableControls(); });
    QUsuariosLogados.close();
    QUsuariosLogados.open();
    // Reopening places the current row anew, so the chosen machine is sought again by its name.
    LocateMachine(SelectedMachine);
}

void TFChat::GridMaquinasDblClick()
{
    btnActivateServer->click();
}

void TFChat::GridMaquinasKeyPress(QChar& key)
{
    // Enter in the grid acts as a double click. Setting the key to QChar(0) tells the event filter
    // to consume it.
    if (key == QChar(13)) {
        key = QChar(0);
        btnActivateServer->click();
    }
}

void TFChat::btnActivateServerClick()
{
    // An inactive or empty list clears the chosen machine, so later ticks search for an empty
    // name.
    if (QUsuariosLogados.active() && !QUsuariosLogados.isEmpty())
        SelectedMachine = QUsuariosLogadosNOMEPC().asBytes();
    else
        SelectedMachine.clear();
    switchListenerOn(edtLocalPort->text());
    memSend->setFocus();
}

void TFChat::switchListenerOn(const QString& portText)
{
    // The listener is closed and given the new port only when the port text differs. Any listener
    // that is not active is then opened, so an earlier failed open is tried again.
    if (portText != TcpServer1.localPort()) {
        if (TcpServer1.active())
            TcpServer1.close();
        TcpServer1.setLocalPort(portText);
    }
    if (!TcpServer1.active())
        TcpServer1.open();
}

}  // namespace chat
