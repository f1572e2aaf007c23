/*
 * Carries the external notification settings between the radio's message and a form of switches,
 * three pin numbers and two time choices. One table of mirrored keys feeds editedFields, read and
 * apply, so values pass in both directions without correction. Two small local factories in fields
 * build the switches and pins, and two of the switches are visible only while a certain pin is
 * set. That visibility is judged from the values map and plays no part in apply.
 */
#include "data/settings/external_notification_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/field_values.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/intervals.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"

#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The fields in the order read writes them; each key is the json name of its field. No enum
    // field here, so no label is ever named in an error: each label is its key.
    constexpr section_fields::Mirrored externalNotificationKeys[] { { u"enabled", u"enabled" },
        { u"alertBell", u"alertBell" }, { u"alertMessage", u"alertMessage" },
        { u"usePwm", u"usePwm" }, { u"useI2sAsBuzzer", u"useI2sAsBuzzer" },
        { u"active", u"active" }, { u"output", u"output" }, { u"outputMs", u"outputMs" },
        { u"nagTimeout", u"nagTimeout" }, { u"alertBellBuzzer", u"alertBellBuzzer" },
        { u"alertBellVibra", u"alertBellVibra" }, { u"alertMessageBuzzer", u"alertMessageBuzzer" },
        { u"alertMessageVibra", u"alertMessageVibra" }, { u"outputBuzzer", u"outputBuzzer" },
        { u"outputVibra", u"outputVibra" } };

    // A pin number of 0 means the pin is not wired.
    FieldPredicate pinSet(const QString& key)
    {
        // The key is captured by value because the predicate is kept in the field spec and runs
        // after pinSet has returned. The full qint64 range sets no real limit, and a value that
        // yields no integer counts as 0. With outputBuzzer at 0 the result is false, at 4 it is
        // true.
        return [key](const QVariantMap& values) {
            return field_values::integer(values.value(key), std::numeric_limits<qint64>::min(),
                       std::numeric_limits<qint64>::max())
                       .value_or(0)
                != 0;
        };
    }

} // namespace

QString ExternalNotificationSection::key() { return u"externalNotification"_s; }

QStringList ExternalNotificationSection::editedFields()
{
    return section_fields::namesOf(externalNotificationKeys);
}

// The other sections name here the message fields their form leaves out; this one has none to
// name.
QStringList ExternalNotificationSection::keptFields() { return {}; }

FieldList ExternalNotificationSection::fields()
{
    const QString parameters = u"Параметры"_s;
    const QString primary = u"Первичный GPIO"_s;
    const QString secondary = u"Дополнительный GPIO"_s;
    // help and visibleIf are optional: nullopt means no help text, and an empty predicate sets no
    // condition. Arguments come by value and are moved into the spec, so the group strings below
    // are copied on each call and can be passed again.
    auto toggle = [](QString key, QString label, QString group,
                      std::optional<QString> help = std::nullopt, FieldPredicate visibleIf = {}) {
        return std::make_shared<BoolFieldSpec>(FieldBase { .key = std::move(key),
            .label = std::move(label),
            .help = std::move(help),
            .group = std::move(group),
            .visibleIf = std::move(visibleIf) });
    };
    // The lower bound of 0 has to stay allowed, as it marks a pin that is not wired and is what
    // pinSet tests for.
    auto pin = [](QString key, QString label, QString group) {
        return std::make_shared<IntFieldSpec>(
            FieldBase {
                .key = std::move(key), .label = std::move(label), .group = std::move(group) },
            0, 255);
    };

    FieldList list;
    list << toggle(u"enabled"_s, u"Внешние уведомления включены"_s, parameters);
    list << toggle(u"alertBell"_s, u"Предупреждение при получении звукового сигнала"_s, parameters);
    list << toggle(u"alertMessage"_s, u"Предупреждение при получении сообщения"_s, parameters);
    // Depends on outputBuzzer, which stands much lower in the form under the secondary group, so
    // an edit further down can make this switch appear or vanish.
    list << toggle(u"usePwm"_s, u"Использовать PWM зуммер"_s, parameters,
        u"Используйте выход PWM (например, RAK Buzzer) для мелодий вместо вывода вкл/выкл. Это "
        u"будет игнорировать вывод, длительность вывода и активные настройки и использовать опцию "
        u"GPIO зуммера в конфигурации устройства."_s,
        pinSet(u"outputBuzzer"_s));
    list << toggle(u"useI2sAsBuzzer"_s, u"Использовать I2S как зуммер"_s, parameters,
        u"Позволяет устройствам с нативным аудиовыходом I2S использовать RTTTL через динамик как "
        u"зуммер. Например, T-Watch S3 и T-Deck имеют эту возможность."_s);
    list << pin(u"output"_s, u"Выходной контакт GPIO"_s, primary);
    // Tied to output, the field just above it, since an active level means nothing without a pin.
    list << toggle(u"active"_s, u"Активно"_s, primary,
        u"Если включено, контакт 'output' будет активирован на высоком уровне, отключено означает "
        u"активный низкий уровень."_s,
        pinSet(u"output"_s));
    // The lengths here are in milliseconds, so one second is 1000, while nagTimeout below counts
    // in seconds.
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase {
            .key = u"outputMs"_s, .label = u"Длительность выхода GPIO"_s, .group = primary },
        ChoiceFieldSpec::Options {
            .options = { { u"Не задан"_s, 0 }, { u"One Second"_s, 1000 },
                { u"Two Seconds"_s, 2000 }, { u"Three Seconds"_s, 3000 },
                { u"Four Seconds"_s, 4000 }, { u"Five Seconds"_s, 5000 },
                { u"Ten Seconds"_s, 10000 }, { u"Fifteen Seconds"_s, 15000 },
                { u"Thirty Seconds"_s, 30000 }, { u"Одна минута"_s, 60000 } },
            .labelOf = [](qint64 value) -> std::optional<QString> {
                // A stored length outside the list, such as 2500, reads as "2500 мс"; the offered
                // ones carry their own labels.
                return QString::number(value) + u" мс"_s;
            } });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"nagTimeout"_s, .label = u"Интервал повтора"_s, .group = primary },
        ChoiceFieldSpec::Options { .options = Intervals::choices({ 0, 1, 5, 10, 15, 30, 60 }),
            .labelOf
            = [](qint64 value) -> std::optional<QString> { return Intervals::label(value); } });
    list << toggle(u"alertBellBuzzer"_s,
        u"Предупреждающий зуммер GPIO при получении звукового сигнала"_s, secondary);
    list << toggle(u"alertBellVibra"_s,
        u"Предупреждающий вибромотор GPIO о получении звукового сигнала"_s, secondary);
    list << toggle(u"alertMessageBuzzer"_s,
        u"Предупреждающий зуммер GPIO при получении сообщения"_s, secondary);
    list << toggle(u"alertMessageVibra"_s, u"Вибрация при уведомлении"_s, secondary,
        u"Предупреждающий вибромотор GPIO о получении сообщения"_s);
    list << pin(u"outputBuzzer"_s, u"Выходной контакт зуммера GPIO"_s, secondary);
    list << pin(u"outputVibra"_s, u"Выходной контакт вибрации GPIO"_s, secondary);
    return list;
}

QVariantMap ExternalNotificationSection::read(const Message& notification)
{
    QVariantMap values;
    section_fields::readMirrored(values, notification, externalNotificationKeys);
    return values;
}

ExternalNotificationSection::Message ExternalNotificationSection::apply(
    const Message& stored, const QVariantMap& values)
{
    Message edited = stored;
    // Works from the whole table and asks no predicate, so hiding usePwm or active does not reset
    // it: the value in the map is still the one used.
    section_fields::writeMirrored(edited, values, externalNotificationKeys);
    return edited;
}

QCoro::Task<bool> ExternalNotificationSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<ExternalNotificationSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
