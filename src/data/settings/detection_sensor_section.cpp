/*
 * Describes the detection sensor module to the settings screens and carries its values between the
 * protobuf message and a map keyed by field name. Seven fields share one mirrored table that
 * drives reading, writing and the list of names; the trigger type is handled beside it in each of
 * those steps. A new field therefore needs an entry in the table, or its own handling like the
 * trigger type, as well as a spec in fields(). On a save, apply() lays the edited values over the
 * stored message.
 */
#include "data/settings/detection_sensor_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/intervals.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"
#include "data/settings/text_field_spec.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_fields::Mirrored;

    // Every field but the trigger type, which keeps the stored value for a number it lacks.
    constexpr std::array<Mirrored, 7> detectionSensorPlainFields { {
        { u"enabled", u"Датчик определения включен" },
        { u"sendBell", u"Отправить колокол" },
        { u"name", u"Имя" },
        { u"monitorPin", u"Контакт GPIO для мониторинга" },
        { u"usePullup", u"Использует подтягивающий резистор" },
        { u"minimumBroadcastSecs", u"Минимальное время между передачами обнаружения" },
        { u"stateBroadcastSecs", u"Интервал передачи состояния" },
    } };

    // Used as visibleIf by every field except the enabling switch itself, so the dependent fields
    // follow the value of "enabled" in the map being edited, before anything is saved.
    bool detectionSensorOn(const QVariantMap& values)
    {
        return DetectionSensorSection::_on(values);
    }

    // Builds both interval fields in one group. The labelOf rule matters for a value outside the
    // offered seconds: a stored 45 is appended by ChoiceFieldSpec::choices with the text from
    // Intervals::label instead of the bare digits "45".
    std::shared_ptr<const FieldSpec> interval(
        const QString& key, const QString& label, const QString& help, const QList<qint64>& seconds)
    {
        return std::make_shared<ChoiceFieldSpec>(FieldBase { .key = key,
                                                     .label = label,
                                                     .help = help,
                                                     .group = u"Интервал обновления"_s,
                                                     .visibleIf = detectionSensorOn },
            ChoiceFieldSpec::Options { .options = Intervals::choices(seconds),
                .labelOf
                = [](qint64 value) -> std::optional<QString> { return Intervals::label(value); } });
    }

} // namespace

QString DetectionSensorSection::key() { return u"detectionSensor"_s; }

QStringList DetectionSensorSection::editedFields()
{
    // The table gives seven names and the trigger type is appended as the eighth, so the order
    // here differs from the screen order in fields(), where it stands before the pull-up switch.
    return section_fields::namesOf(detectionSensorPlainFields) << u"detectionTriggerType"_s;
}

QStringList DetectionSensorSection::keptFields() { return {}; }

bool DetectionSensorSection::_on(const QVariantMap& values)
{
    return section_fields::isOn(values, u"enabled"_s);
}

QList<ChoiceOption> DetectionSensorSection::triggerTypes()
{
    // The numbers are what gets stored in the message, so they must keep matching the trigger
    // enum; labels may change and rows may be reordered freely as long as each number stays with
    // its meaning.
    return { { u"Low"_s, 0 }, { u"High"_s, 1 }, { u"Falling Edge"_s, 2 }, { u"Rising Edge"_s, 3 },
        { u"Either Edge Low"_s, 4 }, { u"Either Edge High"_s, 5 } };
}

FieldList DetectionSensorSection::fields()
{
    const QString sensor = u"Параметры датчика"_s;
    FieldList list;
    // This field has no visibleIf: if it were hidden while the module is off, the screen would
    // offer no way to switch the module on again.
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"enabled"_s,
        .label = u"Датчик определения включен"_s,
        .help = u"Включает модуль датчика обнаружения. Его необходимо включить как на ноде с "
                u"датчиком, так и на всех нодах, на которых вы хотите получать текстовые "
                u"сообщения датчика обнаружения или просматривать журнал и график датчика "
                u"обнаружения."_s,
        .group = u"Параметры"_s });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"sendBell"_s,
        .label = u"Отправить колокол"_s,
        .help = u"Отправьте ASCII колокольчик с предупреждающим сообщением. Полезно для "
                u"срабатывания внешнего уведомления на колокольчик."_s,
        .group = sensor,
        .visibleIf = detectionSensorOn });
    list << std::make_shared<TextFieldSpec>(FieldBase { .key = u"name"_s,
                                                .label = u"Имя"_s,
                                                .help = u"Имя датчика для сообщений mesh-сети"_s,
                                                .group = sensor,
                                                .visibleIf = detectionSensorOn },
        maxNameBytes);
    list << std::make_shared<IntFieldSpec>(FieldBase { .key = u"monitorPin"_s,
                                               .label = u"Контакт GPIO для мониторинга"_s,
                                               .help = u"GPIO pin watched for state changes."_s,
                                               .group = sensor,
                                               .visibleIf = detectionSensorOn },
        0, 255);
    // There is no labelOf here, so a trigger number outside the six listed ones, say 9, is offered
    // as plain "9" and the value stays selected instead of vanishing from the list.
    list << std::make_shared<ChoiceFieldSpec>(FieldBase { .key = u"detectionTriggerType"_s,
                                                  .label = u"Тип триггера"_s,
                                                  .help = u"Тип события-триггера"_s,
                                                  .group = sensor,
                                                  .visibleIf = detectionSensorOn },
        ChoiceFieldSpec::Options { .options = triggerTypes() });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"usePullup"_s,
        .label = u"Использует подтягивающий резистор"_s,
        .help = u"Независимо от того, используется ли режим INPUT_PULLUP для вывода GPIO. "
                u"Применимо только в том случае, если на выводе платы используются "
                u"подтягивающие резисторы"_s,
        .group = sensor,
        .visibleIf = detectionSensorOn });
    // The choices start at 0 and run from 15 seconds up to 259200, which is three days.
    list << interval(u"minimumBroadcastSecs"_s, u"Минимальное время между передачами обнаружения"_s,
        u"Минимальное время между передачами обнаружения."_s,
        { 0, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 14400, 18000, 21600, 43200,
            64800, 86400, 129600, 172800, 259200 });
    // Above 0 the shortest choice is 900 seconds, fifteen minutes. A stored 60, which the other
    // interval lists, is missing here and so is appended at the end with its interval label.
    list << interval(u"stateBroadcastSecs"_s, u"Интервал передачи состояния"_s,
        u"How often to send the detection sensor state to the mesh, whether or not anything was "
        u"detected."_s,
        { 0, 900, 1800, 3600, 7200, 10800, 14400, 18000, 21600, 43200, 64800, 86400, 129600, 172800,
            259200 });
    return list;
}

QVariantMap DetectionSensorSection::read(const Message& detectionSensor)
{
    QVariantMap values;
    section_fields::readMirrored(values, detectionSensor, detectionSensorPlainFields);
    // Read separately because the trigger type is not in the mirrored table; leaving it out would
    // give the choice field no current value.
    values.insert(
        u"detectionTriggerType"_s, section_fields::read(detectionSensor, u"detectionTriggerType"));
    return values;
}

DetectionSensorSection::Message DetectionSensorSection::apply(
    const Message& stored, const QVariantMap& values)
{
    // Starting from a copy of the stored message carries over whatever the fields below do not
    // touch, including fields from a newer protocol that protobuf kept as unknown. The values are
    // applied without looking at visibleIf, so turning the module off does not by itself reset the
    // settings hidden with it.
    Message edited = stored;
    section_fields::writeMirrored(edited, values, detectionSensorPlainFields);
    // The trigger type goes through writeListed so that a number the enum lacks leaves the stored
    // trigger as it was, rather than being written like the mirrored fields.
    section_fields::writeListed(
        edited, u"detectionTriggerType", section_fields::take(values, u"detectionTriggerType"_s));
    return edited;
}

QCoro::Task<bool> DetectionSensorSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    // This is no coroutine itself: it hands back the task of saveSection, and its own parameters
    // end when it returns, so they are moved on. The database passes by reference and stays owned
    // by the caller.
    return saveSection<DetectionSensorSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
