#pragma once

#include "data/database/sql_expression.h"

#include <concepts>
#include <type_traits>
#include <variant>

namespace korvane {

// One slot of a partial row: absent, given a value (for a nullable column `T` is std::optional
// and the value may be null), or given an expression written into the statement in its place.
// Values convert implicitly, so partial rows read as designated initialisers:
// `NodesCompanion { .num = 42, .snr = std::nullopt }`.
template <class T> class ColumnSlot {
public:
    ColumnSlot() = default;

    template <class U>
    requires std::constructible_from<T, U&&> &&(
        !std::same_as<std::remove_cvref_t<U>, ColumnSlot>)&&(!std::same_as<std::remove_cvref_t<U>,
                                                             SqlExpression>)ColumnSlot(U&& value)
        : m_state(std::in_place_index<1>, std::forward<U>(value))
    {
    }

    ColumnSlot(SqlExpression expression)
        : m_state(std::in_place_index<2>, std::move(expression))
    {
    }

    static ColumnSlot absent() { return {}; }

    bool isAbsent() const { return m_state.index() == 0; }
    // Given, as a value or as an expression.
    bool isGiven() const { return m_state.index() != 0; }
    bool hasValue() const { return m_state.index() == 1; }
    bool hasExpression() const { return m_state.index() == 2; }

    // The given value; only when hasValue().
    const T& value() const { return std::get<1>(m_state); }
    // The given expression; only when hasExpression().
    const SqlExpression& expression() const { return std::get<2>(m_state); }

private:
    std::variant<std::monostate, T, SqlExpression> m_state;
};

} // namespace korvane
