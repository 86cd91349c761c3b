/*
 * Builds the data and running pieces the chat tests share: SQL text for station and logged-user
 * rows, a Firebird database of the suite's own made from the suite.sql fixture, the settings file
 * that points the chat at that database, a second connection that locks station rows, and a chat
 * window set up for the test to drive. SuiteDatabase is made first, and the others take its path.
 * ChatOn writes the settings before it makes the window, so the window finds them as it is built.
 */
#include "tests/chat/chatfixture.h"

#include "chat/UChat.h"
#include "chat/settings.h"

#include <QLineEdit>
#include <unistd.h>

namespace chattest {

QByteArray hostName()
{
    // Zero-filled and given one byte less than its size, so the name stays NUL-terminated even
    // when gethostname truncates it.
    char buffer[256] = {};
    gethostname(buffer, sizeof buffer - 1);
    return QByteArray(buffer);
}

QString stationRow(int code, const QString& nomePc, const QString& noChat)
{
    // Single quotes are doubled for SQL, so O'NEIL becomes 'O''NEIL'; a null string gives NULL, an
    // empty one ''.
    const QString name = nomePc.isNull() ? QStringLiteral("NULL") : "'" + QString(nomePc).replace("'", "''") + "'";
    return QString("insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, CODFILIAL, NOMEPC, IP, ONLINE, SO, "
                   "TEMPOESPERAPROTECAO, NOCHAT) values (%1, 1, %2, '192.0.2.%1', 'S', 'Windows', 5, '%3');\n")
        .arg(code)
        .arg(name, noChat);
}

QString loggedUser(int code, const QString& user, int order)
{
    const QString name = user.isNull() ? QStringLiteral("NULL") : "'" + user + "'";
    return QString("insert into USUARIOSLOGADOS (CODCONFESTACAOTARVINO, USUARIO, ORDEM) values (%1, %2, %3);\n")
        .arg(code)
        .arg(name)
        .arg(order);
}

// folder_ is declared before path_, so it is already set when path_ is built from it.
SuiteDatabase::SuiteDatabase(const QString& sql)
    : folder_(testenv::newDataFolder("chat")), path_(folder_ + "/tarvino/dados/tarvino.gdb")
{
    testenv::createDatabaseAt(path_, {testenv::fixture("suite.sql")});
    if (!sql.isEmpty())
        run(sql);
}

QString SuiteDatabase::value(const QString& select) const { return testenv::queryValue(path_, select); }

void SuiteDatabase::writeSettings(const testenv::WindowsRoot& root, const QString& password) const
{
    QByteArray shifted;
    // Each Latin-1 byte is raised by chat::PasswordShiftAmount and kept to 8 bits, so a sum above
    // 255 wraps around to the low values.
    for (char c : password.toLatin1())
        shifted.append(char((static_cast<unsigned char>(c) + chat::PasswordShiftAmount) & 0xFF));
    const QByteArray ini = "[Dados]\r\nMODO=1\r\nTIPOSERVIDOR=L\r\nIP=" + testenv::serverAddress().toLatin1()
                           + ":\r\nUNIDADE=C:\r\nDIR=" + folder_.toLocal8Bit() + "\r\nSENHA=" + shifted + "\r\n";
    root.writeFile("C/TARVINO.Ini", ini);
}

RowsHeldBySuite::RowsHeldBySuite(const SuiteDatabase& db, const QString& where)
{
    database_.databaseName = testenv::location(db.path());
    database_.params = {"user_name=SYSDBA", "password=" + testenv::serverPassword()};
    database_.open();
    // With nowait, the suite's own locking fetch fails at once rather than waiting if another
    // transaction already holds the rows.
    transaction_.params = {"read_committed", "rec_version", "nowait"};
    query_.sql = {"select * from CONFESTACAOTARVINO" + (where.isEmpty() ? QString() : " where " + where)
                  + " with lock"};
    query_.open();
}

void RowsHeldBySuite::release()
{
    // Rolling back ends the transaction, and with it the locks the WITH LOCK fetch took.
    transaction_.rollback();
}

ChatOn::ChatOn(const SuiteDatabase& db)
{
    db.writeSettings(root_);
    // Made only after the settings are written, because the window reads them while it is built.
    window_ = std::make_unique<chat::TFChat>();
    // Stopped so that the list refreshes only when the test calls Timer1Timer itself.
    window_->Timer1.stop();
    window_->edtLocalPort->setText("0");
}

// Defined here, where TFChat is a complete type, because unique_ptr needs that to delete it.
ChatOn::~ChatOn() = default;

}  // namespace chattest
