// The own workstation's chat flag in the station table.
#include "chat/UChat.h"

#include "firebird/errors.h"
#include "platform/hostname.h"

namespace chat {

namespace {

struct StationColumn {
    const char* name;
    fb::FieldKind kind;
    int size;
};

constexpr StationColumn StationColumns[] = {
    {"CODCONFESTACAOTARVINO", fb::FieldKind::Integer, 0},
    {"CODFILIAL", fb::FieldKind::Integer, 0},
    {"NOMEPC", fb::FieldKind::String, 30},
    {"IP", fb::FieldKind::String, 40},
    {"ONLINE", fb::FieldKind::FixedString, 1},
    {"TIPOPRODUCAO", fb::FieldKind::String, 40},
    {"CODUSUARIO", fb::FieldKind::Integer, 0},
    {"DESKTOP", fb::FieldKind::FixedString, 1},
    {"INICIACOMWIN", fb::FieldKind::FixedString, 1},
    {"DESLIGAPC", fb::FieldKind::FixedString, 1},
    {"SO", fb::FieldKind::String, 30},
    {"USAPROTECAOTELA", fb::FieldKind::FixedString, 1},
    {"TEMPOESPERAPROTECAO", fb::FieldKind::Integer, 0},
    {"CORDEFUNDOPROTECAO", fb::FieldKind::String, 30},
    {"IMPRESSORAFISCAL", fb::FieldKind::FixedString, 1},
    {"MODELOIMPRESSORA", fb::FieldKind::String, 40},
    {"FILIALNAOPADRAO", fb::FieldKind::Integer, 0},
    {"LOGOFFPROTECAODETELA", fb::FieldKind::FixedString, 1},
    {"CLIENTESPORFILIAL", fb::FieldKind::FixedString, 1},
    {"CRPORFILIAL", fb::FieldKind::FixedString, 1},
    {"PRODUTOSPORFILIAL", fb::FieldKind::FixedString, 1},
    {"RELATORIOSPORFILIAL", fb::FieldKind::FixedString, 1},
    {"TIPOLOGIN", fb::FieldKind::FixedString, 1},
    {"ENVIAFILAIMPRESSAO", fb::FieldKind::FixedString, 1},
    {"NOCHAT", fb::FieldKind::FixedString, 1},
};

// "  COL = :COL," for each column, the last one without its comma.
QStringList columnAssignments()
{
    QStringList lines;
    const int count = int(std::size(StationColumns));
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromLatin1(StationColumns[i].name);
        QString line = QStringLiteral("  ") + name + QStringLiteral(" = :") + name;
        if (i < count - 1)
            line += QLatin1Char(',');
        lines << line;
    }
    return lines;
}

QString columnList(const QString& prefix)
{
    QStringList names;
    for (const StationColumn& column : StationColumns)
        names << prefix + QString::fromLatin1(column.name);
    return names.join(QStringLiteral(", "));
}

}  // namespace

QByteArray GetLocalHostName()
{
    return platform::localHostName();
}

void TFChat::setUpStationQuery()
{
    QConfEstacao.sql = {QStringLiteral("select * from CONFESTACAOTARVINO")};
    QConfEstacao.cachedUpdates = true;
    QConfEstacao.updateObject = &UpConfEstacao;
    for (const StationColumn& column : StationColumns) {
        fb::FieldDef def;
        def.name = QString::fromLatin1(column.name);
        def.kind = column.kind;
        def.size = column.size;
        def.required = def.name == QLatin1String("CODCONFESTACAOTARVINO");
        QConfEstacao.addField(def);
    }
    QConfEstacao.afterPost = [this](fb::Query& dataSet) { QConfEstacaoAfterPost(dataSet); };
    QConfEstacao.afterDelete = [this](fb::Query& dataSet) { QConfEstacaoAfterDelete(dataSet); };

    UpConfEstacao.modifySql = QStringList{QStringLiteral("update CONFESTACAOTARVINO"), QStringLiteral("set")}
                              + columnAssignments()
                              + QStringList{QStringLiteral("where"),
                                            QStringLiteral("  CODCONFESTACAOTARVINO = :OLD_CODCONFESTACAOTARVINO")};
    UpConfEstacao.refreshSql = {QStringLiteral("Select ") + columnList(QString()),
                                QStringLiteral("from CONFESTACAOTARVINO "),
                                QStringLiteral("where"),
                                QStringLiteral("  CODCONFESTACAOTARVINO = :CODCONFESTACAOTARVINO")};
    UpConfEstacao.insertSql = {QStringLiteral("insert into CONFESTACAOTARVINO"),
                               QStringLiteral("  (") + columnList(QString()) + QStringLiteral(")"),
                               QStringLiteral("values"),
                               QStringLiteral("  (") + columnList(QStringLiteral(":")) + QStringLiteral(")")};
    UpConfEstacao.deleteSql = {QStringLiteral("delete from CONFESTACAOTARVINO"), QStringLiteral("where"),
                               QStringLiteral("  CODCONFESTACAOTARVINO = :OLD_CODCONFESTACAOTARVINO")};
}

void TFChat::writeOwnChatFlag(const QByteArray& value)
{
    // The connection the station table was read over may be gone by the
    // close: the server was restarted, or a failed refresh let go of what
    // it had lost. The write then goes over a new one, to the table as it
    // is read again, as at the start.
    const auto readAgain = [this] {
        QConfEstacao.close();
        QConfEstacao.open();
    };
    if (!Database.connected())
        readAgain();
    try {
        writeOwnChatFlagOnce(value);
    } catch (const fb::InterBaseError& error) {
        if (!fb::Database::connectionLost(error))
            throw;
        Database.dropLostConnection();
        readAgain();
        writeOwnChatFlagOnce(value);
    }
}

void TFChat::writeOwnChatFlagOnce(const QByteArray& value)
{
    const QByteArray hostName = GetLocalHostName();
    if (!QConfEstacao.locate(QStringLiteral("NOMEPC"), hostName))
        return;
    // The row is written whole from the chat's copy; reading it again first
    // keeps what the suite changed in it while the chat ran. A row that the
    // suite deleted or gave another name meanwhile is no longer the own
    // row: as when none matches, nothing is written.
    const int ownRow = QConfEstacao.recNo();
    if (!QConfEstacao.refreshRecord() || !QConfEstacao.locate(QStringLiteral("NOMEPC"), hostName)
        || QConfEstacao.recNo() != ownRow)
        return;
    QConfEstacao.edit();
    QConfEstacao.fieldByName(QStringLiteral("NOCHAT")).setAsString(QString::fromLatin1(value));
    QConfEstacao.post();
    if (!Transaction.inTransaction())
        Transaction.start();
    Transaction.commitRetaining();
}

void TFChat::QConfEstacaoAfterPost(fb::Query&)
{
    QConfEstacao.applyUpdates();
}

void TFChat::QConfEstacaoAfterDelete(fb::Query&)
{
    QConfEstacao.applyUpdates();
}

}  // namespace chat
