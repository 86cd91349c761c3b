#pragma once
// A suite database grown to the size of one that has been in use for a
// while: the suite's tables, and a movement table of many rows with an
// index, so that a backup has real work to do.
#include <QString>

namespace bench {

struct BigDatabase {
    QString path;      // on the server
    long rows = 0;     // rows of the movement table
    qint64 bytes = 0;  // size of the database file
};

// About 390 bytes of table and index per row: 400,000 rows make about
// 150 MB.
BigDatabase createBigDatabase(long rows);

// The rows of the movement table in a database.
long movementRows(const QString& databasePath);

}  // namespace bench
