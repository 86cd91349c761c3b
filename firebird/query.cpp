/*
 * Implements the query dataset: open prepares the joined SQL, maps each persistent field to a
 * result column by name, and copies every fetched row into an in-memory cache holding a current
 * copy and an as-read copy of its values. Fields read the current row, or the edit buffer while in
 * edit mode; post moves the buffer into the row and marks it changed, and RowStatements writes
 * changed rows through the update object, either at once or on applyUpdates. Opens, moves and
 * refreshes report through dataChanged unless controls are disabled, a counter that
 * ControlsDisabled raises for a scope.
 */
#include "firebird/query.h"

#include "firebird/database.h"
#include "firebird/errors.h"
#include "firebird/rowcache.h"
#include "firebird/statement.h"
#include "firebird/transaction.h"
#include "firebird/updatesql.h"
#include "platform/text.h"

namespace fb {

namespace {

// Trims trailing bytes 0 to 32 (blanks, CHAR padding, control codes), so "AB  " and "AB" compare
// equal in locate.
QByteArray withoutTrailingControls(const QByteArray& bytes)
{
    qsizetype end = bytes.size();
    while (end > 0 && static_cast<unsigned char>(bytes[end - 1]) <= 32)
        --end;
    return bytes.left(end);
}

QString displayName(const FieldDef& def) { return def.displayLabel.isEmpty() ? def.name : def.displayLabel; }

// Returned by reference when no row is current, so it lives for the whole program.
const Value NoValue{};

}  // namespace

// A linear scan; when two fields share a name, the first one wins.
int indexOfField(const std::vector<FieldDef>& fields, const QString& name)
{
    for (int i = 0; i < int(fields.size()); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

struct Query::Impl {
    Impl(const QString& queryName, Database& db, Transaction& tr) : name(queryName), database(db), transaction(tr) {}

    const QString& name;
    Database& database;
    Transaction& transaction;
    std::vector<FieldDef> defs;
    std::vector<std::unique_ptr<Field>> fields;
    std::vector<Row> rows;
    State state = State::Inactive;
    int current = -1;
    bool eof = true;
    std::vector<Value> editBuffer;
    int controlsDisabled = 0;
    // The statement of the last open, whose handle the next open on the same
    // attachment uses again. It is prepared anew at every open all the same:
    // a prepared statement keeps running the procedures and views as they
    // stood when it was prepared, so a list opened again every few seconds
    // would never see one altered or dropped.
    std::unique_ptr<Statement> prepared;
    // Declared last so that the members it is built from are already initialised.
    RowStatements updates{name, database, transaction, defs};

    DatabaseError error(const QString& message) const { return datasetError(name, message); }

    void requireActive() const
    {
        if (state == State::Inactive)
            throw error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }

    void requireEdit() const
    {
        requireActive();
        if (state != State::Edit)
            throw error(QStringLiteral("Dataset not in edit or insert mode"));
    }

    int requireField(const QString& fieldName) const
    {
        const int index = indexOfField(defs, fieldName);
        if (index < 0)
            throw error(QStringLiteral("Field '%1' not found").arg(fieldName));
        return index;
    }

    // In edit mode the edit buffer stands for the current row; with no current row (an empty
    // dataset), NoValue is returned instead of indexing rows.
    const Value& value(int field) const
    {
        requireActive();
        if (state == State::Edit)
            return editBuffer[field];
        if (current < 0)
            return NoValue;
        return rows[current].current[field];
    }

    Value& editValue(int field)
    {
        requireEdit();
        return editBuffer[field];
    }

    // The result column of each field, -1 where the result has none; a
    // column of another kind than its field's fails.
    std::vector<int> columnsOf(const Statement& statement) const
    {
        // E.g. fields ID, NOME against columns NOME, ID give {1, 0}; a field without a column
        // stays -1, which fetchAll refuses and refreshRecord skips.
        std::vector<int> columns(defs.size(), -1);
        for (int f = 0; f < int(defs.size()); ++f) {
            for (int c = 0; c < statement.columnCount(); ++c) {
                if (statement.columnName(c).compare(defs[f].name, Qt::CaseInsensitive) == 0) {
                    columns[f] = c;
                    break;
                }
            }
            if (columns[f] < 0)
                continue;
            // Both string kinds need a text column; Integer needs an integer column.
            const bool integer = defs[f].kind == FieldKind::Integer;
            if (integer ? !statement.isIntegerColumn(columns[f]) : !statement.isTextColumn(columns[f]))
                throw error(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                                .arg(displayName(defs[f]),
                                     integer ? QStringLiteral("Integer") : QStringLiteral("String"),
                                     statement.columnTypeName(columns[f])));
        }
        return columns;
    }

    // An open after dropLostConnection connects again here.
    void startWork()
    {
        if (!database.connected())
            database.open();
        if (!transaction.inTransaction())
            transaction.start();
    }
};

// Bound controls see one change when a block of moves is done.
class ControlsDisabled {
public:
    // Lowers the count again on scope exit, even when an exception leaves the block, and
    // enableControls then notifies once.
    explicit ControlsDisabled(Query& query) : query_(query) { query_.disableControls(); }
    ~ControlsDisabled() { query_.enableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    Query& query_;
};

Field::Field(Query& query, int index, const FieldDef& def) : query_(query), index_(index), def_(def) {}

bool Field::isNull() const { return query_.d->value(index_).null; }

QByteArray Field::asBytes() const
{
    const Value& value = query_.d->value(index_);
    return value.null ? QByteArray() : value.bytes;
}

QString Field::asString() const { return platform::fromCp1252(asBytes()); }

// Trimming lets padded digits such as "42  " parse; bytes that are not a whole number, e.g. "4a",
// throw DatabaseError.
int Field::asInteger() const
{
    const Value& value = query_.d->value(index_);
    if (value.null)
        return 0;
    bool ok = false;
    const int n = value.bytes.trimmed().toInt(&ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(platform::fromCp1252(value.bytes)));
    return n;
}

void Field::setAsString(const QString& text)
{
    // editValue throws unless the dataset is in edit mode, before any conversion is tried.
    Value& value = query_.d->editValue(index_);
    if (def_.kind == FieldKind::Integer) {
        // An empty text empties a number field.
        if (text.trimmed().isEmpty()) {
            value = Value{};
            return;
        }
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        if (!ok)
            throw DatabaseError(
                QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(text, displayName(def_)));
        // Stored in plain decimal form, so " 007 " becomes "7".
        value = Value{QByteArray::number(n), false};
        return;
    }
    // The size check counts the Windows-1252 bytes against def_.size; a size of 0 sets no limit.
    const QByteArray bytes = platform::toCp1252(text);
    // Cutting the text to fit would write something the user did not give.
    if (def_.size > 0 && bytes.size() > def_.size)
        throw DatabaseError(QStringLiteral("Value '%1' does not fit field '%2' of %3 characters")
                                .arg(text, displayName(def_))
                                .arg(def_.size));
    value = Value{bytes, false};
}

void Field::clear() { query_.d->editValue(index_) = Value{}; }

// name_ is built before d because it is declared first, so the reference Impl keeps to it is
// valid.
Query::Query(const QString& name, Database& database, Transaction& transaction)
    : name_(name), d(std::make_unique<Impl>(name_, database, transaction))
{
}

Query::~Query() = default;

void Query::addField(const FieldDef& def)
{
    // Fields are fixed while open because each row's values are indexed by field position.
    if (active())
        throw d->error(QStringLiteral("Cannot perform this operation on an open dataset"));
    d->defs.push_back(def);
    // Field's constructor is private, so make_unique cannot reach it; the index is the position
    // just pushed.
    d->fields.push_back(std::unique_ptr<Field>(new Field(*this, int(d->defs.size()) - 1, def)));
}

const std::vector<FieldDef>& Query::fieldDefs() const { return d->defs; }

void Query::open()
{
    if (active())
        return;
    try {
        fetchAll();
    } catch (const InterBaseError& error) {
        // An open never reconnects a living connection; one the server has
        // lost is let go, so that a later open can connect again.
        if (Database::connectionLost(error))
            d->database.dropLostConnection();
        // A failed open discards the statement, so the next open allocates a fresh one.
        d->prepared.reset();
        throw;
    } catch (...) {
        d->prepared.reset();
        throw;
    }
}

void Query::fetchAll()
{
    d->startWork();
    // The previous handle is reused only while valid(); otherwise a new statement is made on the
    // current database and transaction.
    if (!d->prepared || !d->prepared->valid())
        d->prepared = std::make_unique<Statement>(d->database, d->transaction);
    Statement& statement = *d->prepared;
    // The SQL lines are joined by line breaks and sent as Windows-1252 bytes.
    statement.prepare(platform::toCp1252(sql.join(QLatin1Char('\n'))));
    const std::vector<int> columns = d->columnsOf(statement);
    // Every field must find its column before the statement runs, so a missing one fails the open
    // without executing anything.
    for (int f = 0; f < int(columns.size()); ++f) {
        if (columns[f] < 0)
            throw d->error(QStringLiteral("Field '%1' not found").arg(d->defs[f].name));
    }
    statement.execute();
    std::vector<Row> rows;
    // Any other statement has run by now and opens the dataset empty.
    const bool givesRows = statement.isSelect();
    while (givesRows && statement.fetch()) {
        Row row;
        row.current.reserve(columns.size());
        for (int column : columns)
            row.current.push_back(statement.columnValue(column));
        // asRead keeps the values as fetched; refreshRecord sets current back to it.
        row.asRead = row.current;
        rows.push_back(std::move(row));
    }
    // Only the cursor is closed; the statement object is kept for reuse by the next open.
    statement.closeCursor();
    d->rows = std::move(rows);
    d->state = State::Browse;
    d->current = d->rows.empty() ? -1 : 0;
    d->eof = d->rows.empty();
    notifyDataChanged();
}

void Query::close()
{
    if (!active())
        return;
    d->rows.clear();
    d->editBuffer.clear();
    d->state = State::Inactive;
    d->current = -1;
    d->eof = true;
    notifyDataChanged();
}

bool Query::active() const { return d->state != State::Inactive; }

Query::State Query::state() const { return d->state; }

int Query::recordCount() const { return active() ? int(d->rows.size()) : 0; }

int Query::recNo() const { return active() ? d->current : -1; }

bool Query::isEmpty() const { return !active() || d->rows.empty(); }

void Query::checkBrowseMode()
{
    d->requireActive();
    // Leaving edit mode posts the row, which may write it through the update object or throw on a
    // required NULL.
    if (d->state == State::Edit)
        post();
}

void Query::first()
{
    checkBrowseMode();
    d->current = d->rows.empty() ? -1 : 0;
    d->eof = d->rows.empty();
    notifyDataChanged();
}

void Query::next()
{
    checkBrowseMode();
    // At the last row next only sets eof, without notifying, so a loop that calls next() until
    // eof() stops after the last row.
    if (d->current + 1 < int(d->rows.size())) {
        ++d->current;
        d->eof = false;
        notifyDataChanged();
    } else {
        d->eof = true;
    }
}

bool Query::eof() const { return !active() || d->eof; }

void Query::moveTo(int row)
{
    checkBrowseMode();
    if (row < 0 || row >= int(d->rows.size()))
        throw d->error(QStringLiteral("Record %1 is out of range").arg(row));
    d->current = row;
    d->eof = false;
    notifyDataChanged();
}

Field& Query::fieldByName(const QString& name) { return *d->fields[d->requireField(name)]; }

QByteArray Query::valueAt(int row, int fieldIndex, bool* isNull) const
{
    d->requireActive();
    if (row < 0 || row >= int(d->rows.size()) || fieldIndex < 0 || fieldIndex >= int(d->defs.size()))
        throw d->error(QStringLiteral("Record %1, field %2 is out of range").arg(row).arg(fieldIndex));
    const Value& value =
        d->state == State::Edit && row == d->current ? d->editBuffer[fieldIndex] : d->rows[row].current[fieldIndex];
    if (isNull)
        *isNull = value.null;
    return value.null ? QByteArray() : value.bytes;
}

bool Query::locate(const QString& fieldName, const QByteArray& value)
{
    // Checked before checkBrowseMode, so an unknown field fails without posting a pending edit.
    d->requireActive();
    const int field = d->requireField(fieldName);
    checkBrowseMode();
    // The guard's destructor calls enableControls, which notifies once for the final row, found or
    // not.
    ControlsDisabled quiet(*this);
    const QByteArray wanted = withoutTrailingControls(value);
    for (int row = 0; row < int(d->rows.size()); ++row) {
        const Value& candidate = d->rows[row].current[field];
        if (!candidate.null && withoutTrailingControls(candidate.bytes) == wanted) {
            d->current = row;
            d->eof = false;
            return true;
        }
    }
    // The current row stays where it was.
    return false;
}

void Query::disableControls() { ++d->controlsDisabled; }

// Notifies only when the count is zero, so nested guards give one notification, from the
// outermost.
void Query::enableControls()
{
    if (d->controlsDisabled > 0)
        --d->controlsDisabled;
    notifyDataChanged();
}

void Query::notifyDataChanged()
{
    if (d->controlsDisabled == 0 && dataChanged)
        dataChanged();
}

void Query::edit()
{
    d->requireActive();
    if (d->state == State::Edit)
        return;
    if (d->rows.empty())
        throw d->error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // The edit works on a copy; the cached row changes only when post moves the buffer in.
    d->editBuffer = d->rows[d->current].current;
    d->state = State::Edit;
}

void Query::post()
{
    d->requireEdit();
    for (int f = 0; f < int(d->defs.size()); ++f) {
        // Required fields are checked before anything changes, so a failed post stays in edit mode
        // with its buffer.
        if (d->defs[f].required && d->editBuffer[f].null)
            throw DatabaseError(QStringLiteral("Field '%1' must have a value").arg(displayName(d->defs[f])));
    }
    Row& row = d->rows[d->current];
    row.current = std::move(d->editBuffer);
    row.changed = true;
    d->editBuffer.clear();
    d->state = State::Browse;
    // The row is back in Browse and marked changed before the write, so if the write throws, the
    // row stays changed for a later applyUpdates.
    if (!cachedUpdates)
        d->updates.apply(d->updates.require(updateObject), row);
    notifyDataChanged();
    if (afterPost)
        afterPost(*this);
}

void Query::applyUpdates()
{
    // Posts an edit in progress first, so that it is part of this apply.
    checkBrowseMode();
    if (!updatesPending())
        return;
    const UpdateSql& statements = d->updates.require(updateObject);
    if (!d->transaction.inTransaction())
        d->transaction.start();
    // Rows are written in cache order; a failure stops the loop and leaves the later rows
    // unwritten.
    for (Row& row : d->rows) {
        if (row.changed)
            d->updates.apply(statements, row);
    }
}

bool Query::updatesPending() const
{
    for (const Row& row : d->rows) {
        if (row.changed)
            return true;
    }
    return false;
}

bool Query::refreshRecord()
{
    d->requireActive();
    if (d->rows.empty())
        return false;
    const UpdateSql& statements = d->updates.require(updateObject);
    // Pending edits of the current row are discarded, not posted.
    if (d->state == State::Edit) {
        d->editBuffer.clear();
        d->state = State::Browse;
    }
    if (!d->transaction.inTransaction())
        d->transaction.start();
    Row& row = d->rows[d->current];
    // A statement of its own, so the prepared statement of the open is left for the next open.
    Statement statement(d->database, d->transaction);
    d->updates.prepare(statement, statements.refreshSql, row);
    // Columns the refresh statement lacks leave those fields' as-read values untouched.
    const std::vector<int> columns = d->columnsOf(statement);
    statement.execute();
    // Only the first fetched row is used.
    const bool found = statement.fetch();
    if (found) {
        for (int f = 0; f < int(columns.size()); ++f) {
            if (columns[f] >= 0)
                row.asRead[f] = statement.columnValue(columns[f]);
        }
    }
    // A row that is gone keeps its values as read, so that a later write of
    // it finds no row and fails as such.
    row.current = row.asRead;
    row.changed = false;
    notifyDataChanged();
    return found;
}

}  // namespace fb
