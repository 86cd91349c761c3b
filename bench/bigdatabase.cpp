#include "bench/bigdatabase.h"

#include "bench/measure.h"
#include "bench/tools.h"
#include "tests/support/testenv.h"

#include <QFileInfo>

namespace bench {

namespace {

// Values from gen_uuid(): text that neither compresses nor repeats, as the
// record compression of the server would otherwise shrink the table.
const char* const Schema = R"(
CREATE TABLE MOVIMENTO (
  CODMOVIMENTO INTEGER NOT NULL,
  CODCONFESTACAOTARVINO INTEGER,
  DATAHORA TIMESTAMP,
  VALOR NUMERIC(15,2),
  DESCRICAO VARCHAR(120),
  OBS VARCHAR(200),
  CONSTRAINT PK_MOVIMENTO PRIMARY KEY (CODMOVIMENTO)
);
commit;
set term ^ ;
execute block as
declare i integer = 0;
begin
  while (i < %1) do begin
    insert into MOVIMENTO values (:i, mod(:i, 1000), dateadd(:i second to timestamp '2024-01-01 08:00'),
      mod(:i * 7919, 1000000) / 100.0,
      uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()),
      uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()));
    i = i + 1;
  end
end^
set term ; ^
commit;
CREATE INDEX IX_MOVIMENTO_DATAHORA ON MOVIMENTO (DATAHORA, CODCONFESTACAOTARVINO);
commit;
)";

void setForcedWrites(const QString& path, bool on)
{
    const ToolRun run =
        runTool(QStringLiteral("gfix"),
                QStringList{QStringLiteral("-write"), on ? QStringLiteral("sync") : QStringLiteral("async")}
                    + credentials() + QStringList{testenv::location(path)});
    if (run.exitCode != 0)
        fail(QStringLiteral("gfix failed: ") + run.errors + run.output);
}

}  // namespace

BigDatabase createBigDatabase(long rows)
{
    BigDatabase database;
    database.path = testenv::newDataFolder(QStringLiteral("bench-backup")) + QStringLiteral("/tarvino.gdb");
    database.rows = rows;
    testenv::createDatabaseAt(database.path, {testenv::fixture(QStringLiteral("suite.sql"))});
    // Filled without waiting for the disk at every commit; the backup then
    // reads it as the suite's server keeps it, with forced writes.
    setForcedWrites(database.path, false);
    // As long as the server takes: the rows are the benchmark's, not a test's.
    testenv::runSql(database.path, QString::fromLatin1(Schema).arg(rows), -1);
    setForcedWrites(database.path, true);
    database.bytes = QFileInfo(database.path).size();
    return database;
}

long movementRows(const QString& databasePath)
{
    bool ok = false;
    const long rows = testenv::queryValue(databasePath, QStringLiteral("select count(*) from MOVIMENTO")).toLong(&ok);
    return ok ? rows : -1;
}

}  // namespace bench
