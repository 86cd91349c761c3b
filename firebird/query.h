#pragma once
// A query dataset: the statement's rows fetched into a row cache, persistent
// fields bound by name, one current row, the locate of the look-up by name,
// and cached updates written through an update object.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace fb {

class Database;
class Transaction;
class UpdateSql;

enum class FieldKind { Integer, String, FixedString };

struct FieldDef {
    QString name;          // the column it binds, by name
    FieldKind kind = FieldKind::String;
    int size = 0;          // characters, for the string kinds
    QString displayLabel;  // empty: the name
    bool required = false;
};

// The field of that name, letter case aside; -1 when there is none.
int indexOfField(const std::vector<FieldDef>& fields, const QString& name);

// One field of the current row.
class Field {
public:
    const FieldDef& def() const { return def_; }
    bool isNull() const;
    // Text fields: the bytes as stored (8-bit text; CHAR padded to its
    // size); integer fields: the decimal digits. NULL gives empty.
    QByteArray asBytes() const;
    QString asString() const;  // asBytes() read as Windows-1252
    int asInteger() const;     // NULL gives 0
    void setAsString(const QString& value);  // only in edit mode
    void clear();                            // NULL; only in edit mode

private:
    friend class Query;
    Field(class Query& query, int index, const FieldDef& def);
    Query& query_;
    int index_;
    FieldDef def_;
};

class Query {
public:
    enum class State { Inactive, Browse, Edit };

    // name is the component's name, which dataset errors start with.
    Query(const QString& name, Database& database, Transaction& transaction);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const QString& name() const { return name_; }
    QStringList sql;          // lines, joined by line breaks
    bool cachedUpdates = false;
    UpdateSql* updateObject = nullptr;
    std::function<void(Query&)> afterPost;
    std::function<void(Query&)> afterDelete;
    // Called whenever what a bound control shows changes: opened, closed,
    // refreshed, or the current row moved. Not called while controls are
    // disabled; enableControls() calls it once.
    std::function<void()> dataChanged;

    // Persistent fields; must be set while inactive. Opening fails when a
    // column is missing from the result.
    void addField(const FieldDef& def);
    const std::vector<FieldDef>& fieldDefs() const;

    // Connects the database when it is not connected, starts the
    // transaction when it is not in one, prepares, runs, fetches all rows,
    // and makes the first row current. A statement that gives no rows
    // (an update, say) just runs, and the dataset opens empty.
    void open();
    void close();
    bool active() const;
    State state() const;

    int recordCount() const;
    int recNo() const;  // 0-based current row, -1 when empty or closed
    bool isEmpty() const;
    void first();
    void next();
    bool eof() const;
    void moveTo(int row);

    Field& fieldByName(const QString& name);
    // The value of a field in a given row (for bound controls).
    QByteArray valueAt(int row, int fieldIndex, bool* isNull = nullptr) const;

    // Makes the first row whose field equals value the current row and
    // returns true. Trailing characters of codes 0 to 32 are ignored on both
    // sides, the comparison is byte for byte and case-sensitive, a NULL
    // never matches; on a miss the current row stays where it was. Bound
    // controls see only the final row. On a closed dataset: DatabaseError
    // "<name>: Cannot perform this operation on a closed dataset".
    bool locate(const QString& fieldName, const QByteArray& value);

    void disableControls();
    void enableControls();

    void edit();
    // Ends edit mode: the row is marked changed in the cache, and without
    // cachedUpdates written at once through the update object; then
    // afterPost runs.
    void post();
    // Writes every changed row through the update object's modify statement
    // in the transaction; a statement that does not change exactly one row
    // fails the apply with ClientError "User abort" and the row stays
    // changed. The current row is kept.
    void applyUpdates();
    bool updatesPending() const;

    // Reads the current row again through the update object's refresh
    // statement, so that its values and its "as read" values are the
    // database's committed ones. Pending changes of that row are lost.
    // Returns false when the statement no longer finds the row, which then
    // keeps its values as read; an empty dataset has no row to find.
    bool refreshRecord();

private:
    void fetchAll();
    friend class Field;
    // Posts an edit in progress, as moving to another row does.
    void checkBrowseMode();
    void notifyDataChanged();
    struct Impl;
    QString name_;
    std::unique_ptr<Impl> d;
};

}  // namespace fb
