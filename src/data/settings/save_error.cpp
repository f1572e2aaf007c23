#include "data/settings/save_error.h"

#include "core/proto/enum_values.h"

using namespace Qt::StringLiterals;

namespace korvane {

SaveError::SaveError(QString message)
    : Error(std::move(message))
{
}

SaveError::~SaveError() = default;

SaveError SaveError::notConnected() { return SaveError(u"Нет соединения с нодой"_s); }

SaveError SaveError::linkLost()
{
    return SaveError(u"Связь с нодой пропала — похоже, она перезагружается и применяет "
                     u"настройки. После переподключения проверьте значения."_s);
}

SaveError SaveError::nodeError(meshtastic::Routing_Error error)
{
    QString name = proto::nameOf(error);
    if (name.isEmpty())
        name = QString::number(int(error));
    return SaveError(u"Ошибка ноды: "_s + name);
}

} // namespace korvane
