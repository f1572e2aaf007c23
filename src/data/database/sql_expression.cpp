/*
 * Builds SQL expressions as trees of shared nodes and turns them into statement text plus a list
 * of bound values. Each factory wraps its operands in a node, and the private constructor
 * completes it with a hash of its shape and a flag for constants, both derived from operands that
 * are already complete. Rendering walks the tree depth first and appends constants in the same
 * pass as the text, which keeps each "?" paired with its parameter. The hash, the flag and
 * sameForm() let a caller recognise expressions that yield the same text.
 */
#include "data/database/sql_expression.h"

using namespace Qt::StringLiterals;

namespace korvane {

// A node is changed only until the constructor of SqlExpression has filled it in; after that it is
// held as const, so copies of an expression can share it.
struct SqlExpression::Node {
    enum class Kind {
        Column,
        Excluded,
        Value,
        Equal,
        Less,
        AllOf,
        AnyOf,
        Not,
        IsNull,
        IsEmpty,
        Greatest,
        Choose,
    };
    Kind kind;
    // Set for Column and Excluded, null otherwise. Only the address is kept, so the ColumnInfo
    // must outlive the expression, as the static constexpr columns of a table do.
    const ColumnInfo* column = nullptr;
    SqlValue constant;
    // Operands in the order the operator reads them; for Choose that is the condition, the THEN
    // term and the ELSE term.
    QList<SqlExpression> terms;
    // Filled by the constructor of SqlExpression from the node's own parts and its terms.
    std::size_t form = 0;
    bool bindsNothing = true;
};

SqlExpression::SqlExpression(std::shared_ptr<Node> node)
{
    // The column enters by address and the constant is left out, so two Value nodes hash alike and
    // sameForm() has to tell them apart.
    std::size_t form = qHashMulti(0, int(node->kind), quintptr(node->column), node->terms.size());
    bool bindsNothing = node->kind != Node::Kind::Value;
    for (const SqlExpression& term : std::as_const(node->terms)) {
        form = qHashMulti(form, term.m_node->form);
        bindsNothing = bindsNothing && term.m_node->bindsNothing;
    }
    node->form = form;
    node->bindsNothing = bindsNothing;
    m_node = std::move(node);
}

bool SqlExpression::bindsNothing() const { return m_node->bindsNothing; }

std::size_t SqlExpression::formHash() const { return m_node->form; }

bool SqlExpression::sameForm(const SqlExpression& other) const
{
    // Besides being a shortcut, this is the only way a constant can match: it must be the very
    // same node.
    if (m_node == other.m_node)
        return true;
    const Node& a = *m_node;
    const Node& b = *other.m_node;
    // Different hashes refuse quickly, but equal hashes may still come from different trees, so
    // the parts are compared as well.
    if (a.form != b.form || a.kind != b.kind || a.column != b.column
        || a.terms.size() != b.terms.size() || a.kind == Node::Kind::Value)
        return false;
    for (qsizetype i = 0; i < a.terms.size(); ++i) {
        if (!a.terms[i].sameForm(b.terms[i]))
            return false;
    }
    return true;
}

SqlExpression SqlExpression::column(const ColumnInfo& column)
{
    return SqlExpression(std::make_shared<Node>(Node { Node::Kind::Column, &column, {}, {} }));
}

SqlExpression SqlExpression::excluded(const ColumnInfo& column)
{
    return SqlExpression(std::make_shared<Node>(Node { Node::Kind::Excluded, &column, {}, {} }));
}

// A NULL constant is bound as "?" too, and equal() with it yields NULL rather than true; isNull()
// is the test for absence.
SqlExpression SqlExpression::value(SqlValue constant)
{
    return SqlExpression(
        std::make_shared<Node>(Node { Node::Kind::Value, nullptr, std::move(constant), {} }));
}

SqlExpression SqlExpression::equal(SqlExpression a, SqlExpression b)
{
    return SqlExpression(std::make_shared<Node>(
        Node { Node::Kind::Equal, nullptr, {}, { std::move(a), std::move(b) } }));
}

SqlExpression SqlExpression::less(SqlExpression a, SqlExpression b)
{
    return SqlExpression(std::make_shared<Node>(
        Node { Node::Kind::Less, nullptr, {}, { std::move(a), std::move(b) } }));
}

SqlExpression SqlExpression::allOf(QList<SqlExpression> terms)
{
    return SqlExpression(
        std::make_shared<Node>(Node { Node::Kind::AllOf, nullptr, {}, std::move(terms) }));
}

SqlExpression SqlExpression::anyOf(QList<SqlExpression> terms)
{
    return SqlExpression(
        std::make_shared<Node>(Node { Node::Kind::AnyOf, nullptr, {}, std::move(terms) }));
}

SqlExpression SqlExpression::negate(SqlExpression term)
{
    return SqlExpression(
        std::make_shared<Node>(Node { Node::Kind::Not, nullptr, {}, { std::move(term) } }));
}

SqlExpression SqlExpression::isNull(SqlExpression term)
{
    return SqlExpression(
        std::make_shared<Node>(Node { Node::Kind::IsNull, nullptr, {}, { std::move(term) } }));
}

SqlExpression SqlExpression::isEmpty(SqlExpression term)
{
    return SqlExpression(
        std::make_shared<Node>(Node { Node::Kind::IsEmpty, nullptr, {}, { std::move(term) } }));
}

SqlExpression SqlExpression::greatest(SqlExpression a, SqlExpression b)
{
    return SqlExpression(std::make_shared<Node>(
        Node { Node::Kind::Greatest, nullptr, {}, { std::move(a), std::move(b) } }));
}

SqlExpression SqlExpression::choose(SqlExpression condition, SqlExpression a, SqlExpression b)
{
    return SqlExpression(std::make_shared<Node>(Node {
        Node::Kind::Choose, nullptr, {}, { std::move(condition), std::move(a), std::move(b) } }));
}

// Only a bare column counts, not an operator wrapped around one. The kind is tested first because
// other nodes have a null column pointer.
bool SqlExpression::isDateTimeColumn() const
{
    return (m_node->kind == Node::Kind::Column || m_node->kind == Node::Kind::Excluded)
        && m_node->column->kind == ValueKind::DateTime;
}

// Appends to `parameters` without clearing it, so several expressions can be rendered in turn for
// one statement, provided their texts are placed in the same order.
QString SqlExpression::render(QList<SqlValue>& parameters) const
{
    QString text;
    renderInto(text, parameters);
    return text;
}

void SqlExpression::renderInto(QString& text, QList<SqlValue>& parameters) const
{
    const Node& node = *m_node;
    // Writes all terms inside one pair of parentheses, so a nested group keeps its meaning
    // whatever operator surrounds it; `empty` stands in when there are no terms.
    auto joined = [&](const QString& separator, const QString& empty) {
        if (node.terms.isEmpty()) {
            text += empty;
            return;
        }
        text += u'(';
        for (int i = 0; i < node.terms.size(); ++i) {
            if (i > 0)
                text += separator;
            node.terms[i].renderInto(text, parameters);
        }
        text += u')';
    };
    switch (node.kind) {
    case Node::Kind::Column:
        text += quoteIdentifier(node.column->tableName()) + u'.'
            + quoteIdentifier(node.column->sqlName());
        break;
    case Node::Kind::Excluded:
        text += u"\"excluded\"."_s + quoteIdentifier(node.column->sqlName());
        break;
    case Node::Kind::Value:
        text += u'?';
        parameters.append(node.constant);
        break;
    case Node::Kind::Equal:
    case Node::Kind::Less: {
        const QString op = node.kind == Node::Kind::Equal ? u" = "_s : u" < "_s;
        // Date-time texts may carry different offsets for the same instant; compared through
        // JULIANDAY they compare by instant.
        if (node.terms[0].isDateTimeColumn() || node.terms[1].isDateTimeColumn()) {
            text += u"(JULIANDAY("_s;
            node.terms[0].renderInto(text, parameters);
            text += u')' + op + u"JULIANDAY("_s;
            node.terms[1].renderInto(text, parameters);
            text += u"))"_s;
        } else {
            // For example, equal(column(kind), value("x")) gives ("recent_connections"."kind" = ?)
            // and appends "x".
            joined(op, {});
        }
        break;
    }
    case Node::Kind::AllOf:
        // With no terms there is nothing to fail, so the text is 1 and a filter made of it matches
        // every row.
        joined(u" AND "_s, u"1"_s);
        break;
    case Node::Kind::AnyOf:
        // With no terms nothing can hold, so the text is 0 and a filter made of it matches no row.
        joined(u" OR "_s, u"0"_s);
        break;
    case Node::Kind::Not:
        text += u"(NOT "_s;
        node.terms[0].renderInto(text, parameters);
        text += u')';
        break;
    case Node::Kind::IsNull:
        text += u'(';
        node.terms[0].renderInto(text, parameters);
        text += u" IS NULL)"_s;
        break;
    case Node::Kind::IsEmpty:
        // The term twice: it binds nothing where the operator is used (a column), and a term
        // with constants binds them twice, in text order.
        text += u"(("_s;
        node.terms[0].renderInto(text, parameters);
        text += u" IS NULL) OR (LENGTH("_s;
        node.terms[0].renderInto(text, parameters);
        text += u") = 0))"_s;
        break;
    case Node::Kind::Greatest:
        // MAX() would compare the stored texts and keep the earlier instant of two texts with
        // different offsets. Compared through JULIANDAY, the later instant keeps its own text;
        // as with MAX(), a NULL side (or one that is not a date-time) yields NULL.
        if (node.terms[0].isDateTimeColumn() || node.terms[1].isDateTimeColumn()) {
            auto julianDay = [&](const SqlExpression& term) {
                text += u"JULIANDAY("_s;
                term.renderInto(text, parameters);
                text += u')';
            };
            const auto compare
                = [&](const SqlExpression& a, const char16_t* op, const SqlExpression& b) {
                      julianDay(a);
                      text += op;
                      julianDay(b);
                  };
            // Each side is written three times, so a constant side adds three "?" and is appended
            // three times. On equal instants the first side wins.
            text += u"(CASE WHEN "_s;
            compare(node.terms[0], u" >= ", node.terms[1]);
            text += u" THEN "_s;
            node.terms[0].renderInto(text, parameters);
            text += u" WHEN "_s;
            // A second test rather than ELSE: with a NULL side neither test is true and CASE
            // yields NULL, where ELSE would return the second side.
            compare(node.terms[1], u" > ", node.terms[0]);
            text += u" THEN "_s;
            node.terms[1].renderInto(text, parameters);
            text += u" END)"_s;
        } else {
            // The parentheses from joined() complete the call, giving MAX(a, b), which SQLite
            // treats as the scalar function.
            text += u"MAX"_s;
            joined(u", "_s, {});
        }
        break;
    case Node::Kind::Choose:
        // CASE does not take a NULL condition as true, so the ELSE term is the result then.
        text += u"(CASE WHEN "_s;
        node.terms[0].renderInto(text, parameters);
        text += u" THEN "_s;
        node.terms[1].renderInto(text, parameters);
        text += u" ELSE "_s;
        node.terms[2].renderInto(text, parameters);
        text += u" END)"_s;
        break;
    }
}

} // namespace korvane
