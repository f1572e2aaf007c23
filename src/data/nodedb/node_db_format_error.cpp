/*
 * Turns the reason for refusing an imported file into its Russian message, which goes to the Error
 * base while the kind stays readable.
 */
#include "data/nodedb/node_db_format_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

NodeDbFormatError::NodeDbFormatError(Kind kind)
    : Error(messageOf(kind))
    , m_kind(kind)
{
}

NodeDbFormatError::~NodeDbFormatError() = default;

QString NodeDbFormatError::messageOf(Kind kind)
{
    switch (kind) {
    case Kind::NotSqlite:
        return u"Это не файл базы SQLite"_s;
    case Kind::NoNodeData:
        return u"В файле нет данных ноды"_s;
    case Kind::NotOurs:
        return u"Это не база Korvane Mesh"_s;
    case Kind::ActiveNode:
        return u"Это база открытой сейчас ноды — её заменить нельзя"_s;
    case Kind::NoAppSettings:
        return u"В файле нет настроек приложения"_s;
    }
    // Reached only when the value matches no enumerator; a switch without default would otherwise
    // fall off the end.
    return u"Это не база Korvane Mesh"_s;
}

} // namespace korvane
