/*
 * Builds the save errors from fixed Russian texts through one factory per failure; only nodeError
 * puts a part of its argument into the message.
 */
#include "data/settings/save_error.h"

#include "core/proto/enum_values.h"

using namespace Qt::StringLiterals;

namespace korvane {

SaveError::SaveError(QString message)
    : Error(std::move(message))
{
}

// Defined here so that the class has its vtable in one translation unit.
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
    // An empty name means the schema does not list the error: an unlisted 999 ends as "Ошибка
    // ноды: 999".
    if (name.isEmpty())
        name = QString::number(int(error));
    return SaveError(u"Ошибка ноды: "_s + name);
}

SaveError SaveError::privateKeyMissing()
{
    return SaveError(u"Закрытый ключ ноды не удалось восстановить из хранилища ключей, поэтому "
                     u"настройки безопасности не сохранены: нода потеряла бы свои ключи. Введите "
                     u"закрытый ключ или восстановите его из резервной копии."_s);
}

} // namespace korvane
