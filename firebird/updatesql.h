#pragma once
// The statements that write a cached-updates query's changes. Parameters
// named after a column take the row's current value; parameters named
// OLD_<column> take the value as read from the database.
#include <QStringList>

namespace fb {

class UpdateSql {
public:
    QStringList modifySql;
    QStringList insertSql;
    QStringList deleteSql;
    QStringList refreshSql;
};

}  // namespace fb
