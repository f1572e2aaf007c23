/*
 * Maps each import group to its Russian title.
 */
#include "data/settings/profile_section.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString profileSectionTitle(ProfileSection section)
{
    switch (section) {
    case ProfileSection::owner:
        return u"Владелец"_s;
    case ProfileSection::device:
        return u"Настройки устройства"_s;
    case ProfileSection::modules:
        return u"Настройки модуля"_s;
    case ProfileSection::personalization:
        return u"Рингтон и сохраненные сообщения"_s;
    case ProfileSection::fixedPosition:
        return u"Фиксированная позиция"_s;
    case ProfileSection::network:
        return u"Сеть"_s;
    case ProfileSection::security:
        return u"Безопасность"_s;
    case ProfileSection::channels:
        return u"Каналы и LoRa"_s;
    }
    // Reached only by a value outside the enumeration. Without a default label, compilers that
    // check switches can warn about a new group that has no title.
    return {};
}

} // namespace korvane
