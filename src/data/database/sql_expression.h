#pragma once

#include "data/database/column_info.h"
#include "data/database/sql_value.h"
#include "korvane_app_export.h"

#include <QList>
#include <QString>

#include <memory>

namespace korvane {

// An SQL expression built only from elements defined in code: columns of the schema, constants
// (always bound as parameters, never written into the text) and a closed set of operators. It is
// what a partial row's custom slots and the filters of updates and deletes accept, so text that
// comes from the radio or the mirror can only ever reach SQLite as a bound value.
class KORVANE_APP_EXPORT SqlExpression {
public:
    // The column of the row being updated or filtered: "table"."column".
    static SqlExpression column(const ColumnInfo& column);
    // The column of the proposed row inside an upsert's update clause: "excluded"."column".
    static SqlExpression excluded(const ColumnInfo& column);
    // A constant, bound as a parameter (booleans as 1 and 0).
    static SqlExpression value(SqlValue constant);

    // a = b; when either side is a date-time column, JULIANDAY(a) = JULIANDAY(b), so that texts
    // with different offsets compare by instant.
    static SqlExpression equal(SqlExpression a, SqlExpression b);
    // a < b; when either side is a date-time column, JULIANDAY(a) < JULIANDAY(b), so that texts
    // with different offsets compare by instant. NULL (never true) when either side is NULL.
    static SqlExpression less(SqlExpression a, SqlExpression b);
    static SqlExpression allOf(QList<SqlExpression> terms); // a AND b AND ...
    static SqlExpression anyOf(QList<SqlExpression> terms); // a OR b OR ...
    static SqlExpression negate(SqlExpression term); // NOT a
    static SqlExpression isNull(SqlExpression term); // a IS NULL
    // a IS NULL OR LENGTH(a) = 0: no value, or an empty text or BLOB.
    static SqlExpression isEmpty(SqlExpression term);
    // MAX(a, b); when either side is a date-time column, the side with the later instant
    // (compared through JULIANDAY), NULL when either side is NULL.
    static SqlExpression greatest(SqlExpression a, SqlExpression b);
    // CASE WHEN condition THEN a ELSE b END
    static SqlExpression choose(SqlExpression condition, SqlExpression a, SqlExpression b);

    // The SQL text; each constant becomes "?" and is appended to `parameters` in text order.
    QString render(QList<SqlValue>& parameters) const;

    // No constant anywhere in it: its text alone is the whole statement part, so a statement
    // made with it can run again for another expression of the same form.
    bool bindsNothing() const;
    // The same operators over the same columns, term by term, and no constants (a constant is
    // only ever the same form as itself). formHash() is equal for expressions of the same form.
    bool sameForm(const SqlExpression& other) const;
    std::size_t formHash() const;

private:
    struct Node;
    explicit SqlExpression(std::shared_ptr<Node> node);
    void renderInto(QString& text, QList<SqlValue>& parameters) const;
    bool isDateTimeColumn() const;

    std::shared_ptr<const Node> m_node;
};

} // namespace korvane
