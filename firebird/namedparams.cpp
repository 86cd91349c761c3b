/*
 * Rewrites named parameters into the client library's "?" markers in one pass, copying quoted runs
 * and comments whole so that colons inside them stay, and collecting each name in marker order; a
 * name used twice gets two markers and two entries.
 */
#include "firebird/namedparams.h"

namespace fb {

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The index just after the quoted run that starts at from (a doubled quote
// stays inside it).
qsizetype skipQuoted(const QString& sql, qsizetype from)
{
    const QChar quote = sql[from];
    qsizetype i = from + 1;
    while (i < sql.size()) {
        if (sql[i] == quote) {
            // E.g. 'it''s': the doubled quote is skipped as a pair, and the run ends just after
            // the final quote.
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // An unclosed quote runs to the end of the text.
    return i;
}

}  // namespace

PositionalSql toPositional(const QString& sql)
{
    PositionalSql result;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        qsizetype next = i + 1;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            next = skipQuoted(sql, i);
        } else if (c == QLatin1Char('-') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('-')) {
            // The comment is copied up to its line break, which the next step copies as ordinary
            // text.
            next = sql.indexOf(QLatin1Char('\n'), i);
            if (next < 0)
                next = sql.size();
        } else if (c == QLatin1Char('/') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('*')) {
            next = sql.indexOf(QLatin1String("*/"), i + 2);
            next = next < 0 ? sql.size() : next + 2;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
            qsizetype end = i + 1;
            while (end < sql.size() && isNameChar(sql[end]))
                ++end;
            result.names << sql.mid(i + 1, end - i - 1);
            result.sql += QLatin1Char('?');
            i = end;
            continue;
        }
        result.sql += QStringView(sql).mid(i, next - i);
        i = next;
    }
    return result;
}

}  // namespace fb
