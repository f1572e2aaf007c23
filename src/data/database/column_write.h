#pragma once

#include "data/database/column_info.h"
#include "data/database/sql_expression.h"
#include "data/database/sql_value.h"

#include <QList>

#include <optional>

namespace korvane {

// One given column of a partial row in stored form: the bound value, or the expression that
// takes its place. `position` is the column's place in its table.
struct ColumnWrite {
    const ColumnInfo* column = nullptr;
    int position = 0;
    SqlValue value;
    std::optional<SqlExpression> expression;
};

using ColumnWrites = QList<ColumnWrite>;

} // namespace korvane
