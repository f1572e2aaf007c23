/*
 * Passes one fixed message to Error; the type alone identifies this refusal.
 */
#include "data/nodedb/node_db_in_use_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

NodeDbInUseError::NodeDbInUseError()
    : Error(u"Открытую базу удалить нельзя"_s)
{
}

NodeDbInUseError::~NodeDbInUseError() = default;

} // namespace korvane
