/*
 * Turns the radio's device message into a flat map of form values and back, and describes the form
 * that edits it. read fills the map and corrects two values, fields builds the specs that show and
 * edit it, and apply writes the map over a copy of the stored message; save passes both on to
 * saveSection. Two key tables drive both directions, with the inverted LED switch handled by hand
 * between them. The role and rebroadcast functions feed options, notes and questions to the specs.
 * No mutable state is shared between the calls.
 */
#include "data/settings/device_section.h"

#include "core/common/local_time.h"
#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/intervals.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"
#include "data/settings/section_keys.h"
#include "data/settings/text_field_spec.h"

#include <array>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_keys::KeyField;

    // The keys that edit their field unchanged, in the order read writes them and apply sets
    // them; "ledHeartbeat" (the inverted switch) sits between "disableTripleClick" and "tzdef".
    constexpr std::array<KeyField, 5> deviceLeadingKeys { {
        { u"role", u"role", u"Роль устройства" },
        { u"rebroadcastMode", u"rebroadcastMode", u"Режим повторной передачи" },
        { u"nodeInfoBroadcastSecs", u"nodeInfoBroadcastSecs",
            u"Интервал вещания передачи информации об узле" },
        { u"doubleTapAsButtonPress", u"doubleTapAsButtonPress", u"Двойной тап как кнопка" },
        { u"disableTripleClick", u"disableTripleClick", u"Отключить тройное нажатие кнопки" },
    } };
    // Split from the leading keys because ledHeartbeat has to fall between the two. A key added to
    // either table joins editedFields, read and apply at once, but still needs its own spec in
    // fields.
    constexpr std::array<KeyField, 3> trailingKeys { {
        { u"tzdef", u"tzdef", u"Часовой пояс" },
        { u"buttonGpio", u"buttonGpio", u"GPIO кнопки" },
        { u"buzzerGpio", u"buzzerGpio", u"GPIO зуммер" },
    } };

    // Shared by fields, read and apply, which must use one spelling: read puts the inverted value
    // under this key and apply takes it back from there.
    const QString ledHeartbeatKey = u"ledHeartbeat"_s;

    constexpr qint64 roleClientMute = 1;
    constexpr qint64 roleRouterClient = 3;

    // Has to name the same roles as deprecatedRoles: that list gives the label, this test adds the
    // deprecation text in roleNote.
    bool isDeprecatedRole(qint64 role) { return role == 3 || role == 4; }

    // "+03", "-0530": the sign, the hours and, when there are any, the minutes, each two digits.
    QString paddedOffset(int hours, int minutes)
    {
        // Expects magnitudes, since posixZone puts the sign in front: 5 and 30 give "0530", 3 and
        // 0 give "03". A negative hour would spoil the padding, as "-3" is already two characters.
        QString text = QString::number(hours).rightJustified(2, u'0');
        if (minutes != 0)
            text += QString::number(minutes).rightJustified(2, u'0');
        return text;
    }

} // namespace

QString DeviceSection::key() { return u"device"_s; }

QStringList DeviceSection::editedFields()
{
    // Names the message's own fields, so the LED entry is ledHeartbeatDisabled and not the form
    // key. The result has 5 + 1 + 3 = 9 names.
    return section_keys::fieldNames(deviceLeadingKeys) + QStringList { u"ledHeartbeatDisabled"_s }
    + section_keys::fieldNames(trailingKeys);
}

QStringList DeviceSection::keptFields()
{
    return { u"serialEnabled"_s, u"isManaged"_s, u"buzzerMode"_s };
}

QList<ChoiceOption> DeviceSection::roles()
{
    return {
        { u"Client"_s, 0 },
        { u"Client Mute"_s, 1 },
        { u"Client Hidden"_s, 8 },
        { u"Tracker"_s, 5 },
        { u"Lost and Found"_s, 9 },
        { u"Sensor"_s, 6 },
        { u"TAK"_s, 7 },
        { u"TAK Tracker"_s, 10 },
        { u"Router"_s, 2 },
        { u"Router Late"_s, 11 },
        { u"Client Base"_s, 12 },
    };
}

QList<ChoiceOption> DeviceSection::deprecatedRoles()
{
    // Kept apart from roles so that they are not offered, while the role field can still label a
    // stored 4 as "Repeater".
    return { { u"Router Client"_s, 3 }, { u"Repeater"_s, 4 } };
}

std::optional<QString> DeviceSection::roleNote(qint64 role)
{
    // Collects up to two paragraphs: role 0 yields one, role 4 its own note plus the deprecation
    // text, and role 3, which has no case below, the deprecation text alone.
    QStringList parts;
    switch (role) {
    case 0:
        parts << u"Приложение подключено или автономное устройство обмена сообщениями."_s;
        break;
    case 1:
        parts << u"Устройство, которое не пересылает пакеты с других устройств."_s;
        break;
    case 2:
        parts << u"Infrastructure node on a tower or mountain top only.  Not to be used for roofs "
                 u"or mobile nodes.  Needs exceptional coverage. Visible in Nodes list."_s;
        break;
    case 4:
        parts << u"Устаревшая инфраструктурная роль, создающая разрывы в цепочке ретрансляции "
                 u"mesh-сети. Переключите эту ноду на роль на основе Router (Router или Router "
                 u"Late)."_s;
        break;
    case 5:
        parts << u"Транслирует пакеты местоположения GPS в приоритетном порядке."_s;
        break;
    case 6:
        parts << u"Транслирует пакеты телеметрии в приоритетном порядке."_s;
        break;
    case 7:
        parts << u"Оптимизировано для связи с системой ATAK, сокращает текущие передачи."_s;
        break;
    case 8:
        parts << u"Устройство, которое передает сигнал только при необходимости для скрытности "
                 u"или экономии энергии."_s;
        break;
    case 9:
        parts << u"Регулярно отправляет местоположение в виде сообщения в основной канал, чтобы "
                 u"помочь с восстановлением устройства."_s;
        break;
    case 10:
        parts << u"Включает автоматические трансляции TAK PLI и сокращает рутинные трансляции."_s;
        break;
    case 11:
        parts << u"Инфраструктурная нода, которая всегда ретранслирует пакеты один раз, но только "
                 u"после всех остальных режимов. Отображается в списке нод. Не лучший выбор для "
                 u"нод на крышах."_s;
        break;
    case 12:
        parts << u"Used for rooftop nodes to distribute messages more widely from multiple nearby "
                 u"client mute nodes."_s;
        break;
    default:
        break;
    }
    if (isDeprecatedRole(role)) {
        parts << u"This role is deprecated. Select a Router-based role to keep this node on a "
                 u"supported configuration."_s;
    }
    // An unlisted role such as 13 matches no case and is not deprecated, so the result is no note
    // at all rather than an empty string.
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u"\n\n"_s);
}

std::optional<QString> DeviceSection::roleConfirmation(qint64 role)
{
    if (role == 2 || role == 11) {
        return u"The Router roles are only for high vantage locations like mountaintops and "
               u"towers with few nearby nodes, not for use in urban areas. Improper use will hurt "
               u"your local mesh."_s;
    }
    if (role == 12) {
        return u"Switching to Client Base will clear this node's favorites. Client Base should "
               u"only favorite other nodes you control. Improper use will hurt your local mesh."_s;
    }
    return std::nullopt;
}

QList<ChoiceOption> DeviceSection::rebroadcastModes()
{
    return {
        { u"All"_s, 0 },
        { u"All Skip Decoding"_s, 1 },
        { u"Local Only"_s, 2 },
        { u"Known Only"_s, 3 },
        { u"None"_s, 4 },
        { u"Core Portnums Only"_s, 5 },
    };
}

std::optional<QString> DeviceSection::rebroadcastNote(qint64 mode)
{
    switch (mode) {
    case 0:
        return u"Rebroadcast any observed message, if it was on our private channel or from "
               u"another channel with the same lora params."_s;
    case 1:
        return u"Same as behavior as ALL but skips packet decoding and simply rebroadcasts them. "
               u"Only available in Repeater role. Setting this on any other roles will result in "
               u"ALL behavior."_s;
    case 2:
        return u"Ignores observed messages from foreign meshes that are open or those which it "
               u"cannot decrypt. Only rebroadcasts message on the nodes local primary / secondary "
               u"channels."_s;
    case 3:
        return u"Ignores observed messages from foreign meshes like Local Only, but takes it step "
               u"further by also ignoring messages from nodes not already in the node's known "
               u"list."_s;
    case 4:
        return u"Only permitted for SENSOR, TRACKER and TAK_TRACKER roles, this will inhibit all "
               u"rebroadcasts, not unlike CLIENT_MUTE role."_s;
    case 5:
        return u"Only rebroadcasts packets from the core portnums: NodeInfo, Text, Position, "
               u"Telemetry, and Routing."_s;
    default:
        return std::nullopt;
    }
}

QList<qint64> DeviceSection::nodeInfoIntervals()
{
    // The first entry equals minNodeInfoSecs, the floor that read applies, so a raised value lands
    // on an offered choice. The rest climb to 259200 seconds, 72 hours, and Intervals::never
    // closes the list.
    return { 10800, 14400, 18000, 21600, 43200, 64800, 86400, 129600, 172800, 259200,
        Intervals::never };
}

QString DeviceSection::posixZone(int offsetSeconds)
{
    // POSIX counts the offset west of UTC, so the sign after the name is the opposite one.
    const bool negative = offsetSeconds < 0;
    // The sign is already held in negative, so the divisions work on a positive number: -12600
    // becomes 12600, then 3 hours and 210 % 60 = 30 minutes.
    const int magnitude = std::abs(offsetSeconds);
    const int hours = magnitude / 3600;
    const int minutes = (magnitude / 60) % 60;
    // The angle brackets let a POSIX zone name hold digits and a sign. The name shows the usual
    // sign, positive to the east: 19800 gives "<+0530>".
    QString zone = u"<"_s + (negative ? u'-' : u'+') + paddedOffset(hours, minutes) + u">"_s;
    // A bare number counts as positive, so west of UTC needs no sign and east needs the minus:
    // 19800 ends as "<+0530>-5:30". An offset of 0 takes the east branch and gives "<+00>-0".
    if (!negative)
        zone += u'-';
    zone += QString::number(hours);
    if (minutes != 0)
        zone += u':' + QString::number(minutes).rightJustified(2, u'0');
    return zone;
}

QString DeviceSection::phoneTz(const Clock& clock)
{
    // The offset is taken for the present moment, so it includes daylight saving if that is in
    // force. The text holds this one offset and no changeover rule, so the same machine can give
    // another text in another season.
    return posixZone(LocalTime::system().offsetFromUtc(clock.now().toMSecsSinceEpoch()));
}

FieldList DeviceSection::fields()
{
    const QString parameters = u"Параметры"_s;
    const QString hardware = u"Оборудование"_s;
    const QString gpio = u"GPIO"_s;

    // The specs follow the order of the key tables, with the LED switch in its place between them.
    // Each .key must match a key that read fills, or the field would have no value in the map.
    FieldList list;
    // The options hold the offered roles and labelOf covers the deprecated ones, which that list
    // lacks. Designated initializers must follow the order in which the members are declared, so
    // these entries cannot be rearranged freely.
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"role"_s, .label = u"Роль устройства"_s, .group = parameters },
        ChoiceFieldSpec::Options { .noteOf = [](qint64 value) { return roleNote(value); },
            .confirmOf = [](qint64 value) { return roleConfirmation(value); },
            .options = roles(),
            .labelOf
            = [](qint64 value) { return section_keys::labelIn(deprecatedRoles(), value); } });
    list << std::make_shared<ChoiceFieldSpec>(FieldBase { .key = u"rebroadcastMode"_s,
                                                  .label = u"Режим повторной передачи"_s,
                                                  .group = parameters },
        ChoiceFieldSpec::Options { .noteOf = [](qint64 value) { return rebroadcastNote(value); },
            .options = rebroadcastModes() });
    // A radio may hold an interval that is not offered, such as 20000 seconds; labelOf has
    // Intervals::label name it.
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"nodeInfoBroadcastSecs"_s,
            .label = u"Интервал вещания передачи информации об узле"_s,
            .help = u"How often node information is sent. Defaults to 900 seconds."_s,
            .group = parameters },
        ChoiceFieldSpec::Options { .options = Intervals::choices(nodeInfoIntervals()),
            .labelOf
            = [](qint64 value) -> std::optional<QString> { return Intervals::label(value); } });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"doubleTapAsButtonPress"_s,
        .label = u"Двойной тап как кнопка"_s,
        .help = u"Считать двойное нажатие на поддерживаемых акселерометрах как нажатие "
                u"пользовательской кнопки."_s,
        .group = hardware });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"disableTripleClick"_s,
        .label = u"Отключить тройное нажатие кнопки"_s,
        .help = u"Отключает горячую клавишу тройного нажатия пользовательской кнопки."_s,
        .group = hardware });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = ledHeartbeatKey,
        .label = u"Пульс LED"_s,
        .help = u"Управляет мигающим светодиодом на устройстве. Для большинства устройств это "
                u"будет управлять одним из максимум 4 светодиодов, светодиоды зарядки и GPS не "
                u"управляются."_s,
        .group = hardware });
    // The limit is in bytes, not characters. The text posixZone builds for an offset of 19800
    // takes 12 bytes, far below it.
    list << std::make_shared<TextFieldSpec>(
        FieldBase { .key = u"tzdef"_s,
            .label = u"Часовой пояс"_s,
            .help = u"Строка определения часового пояса POSIX"_s,
            .group = u"Отладка"_s },
        tzdefMaxBytes);
    list << std::make_shared<IntFieldSpec>(
        FieldBase { .key = u"buttonGpio"_s,
            .label = u"GPIO кнопки"_s,
            .help = u"GPIO-вывод для пользовательской кнопки; можно переназначить на платах с "
                    u"несколькими кнопками"_s,
            .group = gpio },
        0, 255);
    list << std::make_shared<IntFieldSpec>(FieldBase { .key = u"buzzerGpio"_s,
                                               .label = u"GPIO зуммер"_s,
                                               .help = u"GPIO-вывод для ШИМ-зуммера"_s,
                                               .group = gpio },
        0, 255);
    return list;
}

QVariantMap DeviceSection::read(const Message& device)
{
    QVariantMap values;
    // Both tables are copied first because the two corrections below look at the map, not the
    // message, and overwrite what was put there.
    section_keys::readInto(values, device, deviceLeadingKeys);
    section_keys::readInto(values, device, trailingKeys);
    // Only 3 is replaced; a stored Repeater (4) stays 4, and the form then has its label and
    // deprecation note to show.
    if (section_keys::integer(values, u"role"_s) == roleRouterClient)
        values.insert(u"role"_s, roleClientMute);
    // A stored 900 becomes 10800, and so does 0; 10800 itself and anything longer is left alone.
    if (section_keys::integer(values, u"nodeInfoBroadcastSecs"_s) < minNodeInfoSecs)
        values.insert(u"nodeInfoBroadcastSecs"_s, minNodeInfoSecs);
    // Inverted here and inverted again in apply, so a stored false reads as true and is written
    // back as false.
    values.insert(ledHeartbeatKey, !section_fields::read(device, u"ledHeartbeatDisabled").toBool());
    return values;
}

DeviceSection::Message DeviceSection::apply(const Message& stored, const QVariantMap& values)
{
    // Starting from a copy keeps the fields the form lacks. The caller's message is not touched,
    // so it is still whole if a bad value raises an error halfway.
    Message edited = stored;
    section_keys::writeFrom(edited, values, deviceLeadingKeys);
    section_fields::write(edited, u"ledHeartbeatDisabled",
        !section_fields::take(values, ledHeartbeatKey).toBool(), u"Пульс LED"_s);
    section_keys::writeFrom(edited, values, trailingKeys);
    return edited;
}

QCoro::Task<bool> DeviceSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    // Awaits nothing itself but returns saveSection's task; the by-value arguments are moved on
    // because they are not used here again.
    return saveSection<DeviceSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
