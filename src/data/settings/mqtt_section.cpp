/*
 * Turns the radio's stored MQTT settings into a flat map of form values and back into a message
 * that is saved as module config. read fills the map from the message and its nested map report,
 * fields describes the controls and when they show, and apply writes the map over a copy of the
 * stored message. Two key tables drive both directions, so read and apply cover the same 13 keys.
 * The address decides much of the rest: when it names the public broker, adjust fills the account
 * in the form, and apply sets account and TLS again in the message.
 */
#include "data/settings/mqtt_section.h"

#include "core/common/number_text.h"
#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/config_writes.h"
#include "data/settings/field_values.h"
#include "data/settings/firmware_version.h"
#include "data/settings/intervals.h"
#include "data/settings/section_fields.h"
#include "data/settings/text_field_spec.h"

#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // One row ties a map key to the label used in errors. The key serves both as the name in the
    // values map and as the name of the message field, so the two must stay the same.
    struct KeyLabel {
        const char16_t* key;
        const char16_t* label; // named in the error of a value apply cannot write
    };

    // The fields of the MQTT message itself that the form edits, in the order apply sets them.
    constexpr std::array<KeyLabel, 10> topFields { {
        { u"enabled", u"MQTT включен" },
        { u"proxyToClientEnabled", u"MQTT клиент-прокси" },
        { u"encryptionEnabled", u"Шифрование включено" },
        { u"jsonEnabled", u"Вывод JSON включен" },
        { u"mapReportingEnabled", u"Публикация на карте" },
        { u"root", u"Основная тема" },
        { u"address", u"Адрес" },
        { u"username", u"Имя пользователя" },
        { u"password", u"Пароль" },
        { u"tlsEnabled", u"TLS включен" },
    } };

    // The fields of the nested map report settings.
    constexpr std::array<KeyLabel, 3> mapFields { {
        { u"shouldReportLocation", u"Согласие на передачу незашифрованных данных ноды через MQTT" },
        { u"publishIntervalSecs", u"Интервал публикации на карте" },
        { u"positionPrecision", u"Приблизительное местоположение" },
    } };

    // The lowest interval and the two precision limits are used twice: read replaces what lies
    // outside them, and fields offers choices from the same range. Changing one here without the
    // interval list in fields could let read produce a value the form does not offer.
    constexpr qint64 shortestInterval = 3600;
    constexpr qint64 coarsestPrecision = 12;
    constexpr qint64 finestPrecision = 19;
    constexpr qint64 defaultPrecision = 14;

    // Gives 0 for a value that is not an integer. As 0 is below both shortestInterval and
    // coarsestPrecision, read then treats such a value like an unset one and puts the default in.
    qint64 mqttIntValue(const QVariant& value)
    {
        return field_values::integer(
            value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())
            .value_or(0);
    }

    // Metres within which a position of that many bits lies; 0 for bits without an entry.
    double precisionMetres(qint64 bits)
    {
        // The finest precision offered is 19 bits, but distances end at 15, so 16 to 19 fall to
        // the default branch and precisionLabel shows them as bare numbers.
        switch (bits) {
        case 12:
            return 5836.362884000802;
        case 13:
            return 2918.1758760007315;
        case 14:
            return 1459.0823719999053;
        case 15:
            return 729.5356200010741;
        default:
            return 0.0;
        }
    }

} // namespace

QString MqttSection::key() { return u"mqtt"_s; }

QStringList MqttSection::editedFields()
{
    // Names message fields, not map keys: the three map report keys are covered by the single
    // nested field, which makes 11 names against 13 keys in the values map.
    QStringList names;
    for (const KeyLabel& entry : topFields)
        names << QString::fromUtf16(entry.key);
    names << u"mapReportSettings"_s;
    return names;
}

QStringList MqttSection::keptFields() { return {}; }

bool MqttSection::usesPublicServer(QStringView address, const PublicBroker& broker)
{
    QStringView host = address.trimmed();
    // Cuts a port off before the comparison, so "host:1883" is compared as "host". An address
    // without a colon is compared whole.
    if (const qsizetype colon = host.indexOf(u':'); colon >= 0)
        host = host.first(colon);
    return broker.isHost(host);
}

bool MqttSection::_public(const QVariantMap& values, const PublicBroker& broker)
{
    // The string made by toString is a temporary that the view points into. It lives until the
    // whole return expression is done, so the view must not be kept beyond this call.
    return usesPublicServer(values.value(u"address"_s).toString(), broker);
}

bool MqttSection::_consented(const QVariantMap& values)
{
    // Both switches count, because the consent value stays in the map when map reporting is turned
    // off. Reporting off with an old consent still set therefore gives false, and the interval and
    // precision fields are hidden.
    return values.value(u"mapReportingEnabled"_s).toBool()
        && values.value(u"shouldReportLocation"_s).toBool();
}

bool MqttSection::tlsRequired(QStringView firmware)
{
    // This test has to come first. The patch number is compared only for 2.7, since 2.8.0 has
    // patch 0 and would fail the "at least 4" test below although it is newer than 2.7.4.
    if (firmwareAtLeast(firmware, 8))
        return true;
    return firmwareAtLeast(firmware, 7) && firmwareVersionPart(firmware, 2) >= 4;
}

QString MqttSection::precisionLabel(qint64 bits)
{
    // No distance for these bits comes back as 0, which selects the bare number. From 1000 metres
    // up the text is in kilometres with one decimal: 13 bits give 2918.18 m, shown as 2,9 км,
    // while 15 bits give 729.54 m, shown as 730 м.
    const double metres = precisionMetres(bits);
    if (metres <= 0.0)
        return QString::number(bits);
    if (metres >= 1000.0)
        return u"В пределах "_s + formatDecimal(metres / 1000.0, 1, u',') + u" км"_s;
    return u"В пределах "_s + formatDecimal(metres, 0, u',') + u" м"_s;
}

FieldList MqttSection::fields(const DeviceCaps& caps) { return fields(caps.firmware); }

FieldList MqttSection::fields(const QString& firmware, const PublicBroker& broker)
{
    const bool tls = tlsRequired(firmware);
    // The predicates hold their own copy of the broker. They are called after this method has
    // returned, when a reference to the default argument's temporary would no longer be valid.
    const FieldPredicate notPublic
        = [broker](const QVariantMap& values) { return !_public(values, broker); };
    const FieldPredicate consented = [](const QVariantMap& values) { return _consented(values); };
    const QString parameters = u"Параметры"_s;
    const QString mapReport = u"Отчет карты"_s;
    const QString server = u"Сервер"_s;

    QList<ChoiceOption> precisions;
    // Both ends are included, giving eight options from 12 to 19 bits, which is the range read
    // keeps.
    for (qint64 bits = coarsestPrecision; bits <= finestPrecision; ++bits)
        precisions << ChoiceOption { precisionLabel(bits), bits };

    FieldList list;
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"enabled"_s,
        .label = u"MQTT включен"_s,
        .help = u"Включить MQTT-шлюз"_s,
        .group = parameters });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"proxyToClientEnabled"_s,
        .label = u"MQTT клиент-прокси"_s,
        .help = u"Использует сетевое подключение вашего телефона для подключения к MQTT."_s,
        .group = parameters });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"encryptionEnabled"_s,
        .label = u"Шифрование включено"_s,
        .help = u"Отправлять зашифрованные пакеты в MQTT"_s,
        .group = parameters });
    list << std::make_shared<BoolFieldSpec>(FieldBase {
        .key = u"jsonEnabled"_s, .label = u"Вывод JSON включен"_s, .group = parameters });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"mapReportingEnabled"_s,
        .label = u"Публикация на карте"_s,
        .help = u"Ваша нода будет периодически отправлять незашифрованный пакет местоположения на "
                u"настроенный сервер MQTT, включающий идентификатор, короткое и длинное имя, "
                u"приблизительное местоположение, модель оборудования, роль, версию встроенного "
                u"ПО, регион LoRa, предустановку модема и название основного канала."_s,
        .group = mapReport });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"shouldReportLocation"_s,
        .label = u"Согласие на передачу незашифрованных данных ноды через MQTT"_s,
        .help = u"Включив эту функцию, вы подтверждаете и даете явное согласие на передачу данных "
                u"о географическом местоположении вашего устройства в режиме реального времени по "
                u"протоколу MQTT без шифрования. Эти данные о местоположении могут использоваться "
                u"для таких целей, как создание отчетов по карте в режиме реального времени, "
                u"отслеживание устройства и связанные с этим функции телеметрии.\n\n"
                u"Имейте в виду, что поскольку отчет карты не зашифрован, ваши данные могут быть "
                u"постоянно сохранены и отображены третьими сторонами. Meshtastic не несет "
                u"ответственности за такое хранение, отображение или раскрытие этих данных.\n\n"
                u"Я прочитал и понимаю вышеизложенное. Я добровольно даю согласие на "
                u"незашифрованную передачу данных моей ноды через MQTT."_s,
        .group = mapReport,
        .visibleIf = [](const QVariantMap& values) {
            return values.value(u"mapReportingEnabled"_s).toBool();
        } });
    // The list starts at 3600, the value read raises shorter intervals to, so a corrected interval
    // is an offered one. A longer stored interval that is not listed, such as 5000, is left alone
    // by read, and labelOf can still give it a text.
    list << std::make_shared<ChoiceFieldSpec>(FieldBase { .key = u"publishIntervalSecs"_s,
                                                  .label = u"Интервал публикации на карте"_s,
                                                  .group = mapReport,
                                                  .visibleIf = consented },
        ChoiceFieldSpec::Options {
            .options = Intervals::choices({ 3600, 7200, 10800, 14400, 18000, 21600, 43200, 64800,
                86400, 129600, 172800, 259200, Intervals::never }),
            .labelOf
            = [](qint64 value) -> std::optional<QString> { return Intervals::label(value); } });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"positionPrecision"_s,
            .label = u"Приблизительное местоположение"_s,
            .help = u"Для соблюдения законов о конфиденциальности, таких как CCPA и GDPR, мы "
                    u"избегаем передачи точных данных о местоположении. Вместо этого мы используем "
                    u"анонимизированную или приблизительную (неточную) информацию о "
                    u"местоположении для защиты вашей конфиденциальности."_s,
            .group = mapReport,
            .visibleIf = consented },
        ChoiceFieldSpec::Options { .options = precisions });
    list << std::make_shared<TextFieldSpec>(FieldBase { .key = u"root"_s,
                                                .label = u"Основная тема"_s,
                                                .help = u"Корневая тема для использования MQTT."_s,
                                                .group = u"Основная тема"_s },
        31);
    list << std::make_shared<TextFieldSpec>(FieldBase { .key = u"address"_s,
                                                .label = u"Адрес"_s,
                                                .help = u"Адрес MQTT-сервера"_s,
                                                .group = server },
        63);
    list << std::make_shared<TextFieldSpec>(FieldBase { .key = u"username"_s,
                                                .label = u"Имя пользователя"_s,
                                                .group = server,
                                                .visibleIf = notPublic },
        63);
    list << std::make_shared<TextFieldSpec>(
        FieldBase {
            .key = u"password"_s, .label = u"Пароль"_s, .group = server, .visibleIf = notPublic },
        31, true);
    // Two conditions work together here. On another server the switch is visible and can be
    // changed; on the public broker it is disabled, and it is shown at all only if the firmware
    // demands TLS there. The tls flag is worked out once, when the list is built, so a different
    // firmware needs a new list.
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"tlsEnabled"_s,
        .label = u"TLS включен"_s,
        .help = u"TLS is required for the public Meshtastic MQTT server."_s,
        .group = server,
        .visibleIf
        = [broker, tls](const QVariantMap& values) { return !_public(values, broker) || tls; },
        .enabledIf = notPublic });
    return list;
}

QVariantMap MqttSection::read(const Message& mqtt)
{
    QVariantMap values;
    for (const KeyLabel& entry : topFields) {
        const QString key = QString::fromUtf16(entry.key);
        values.insert(key, section_fields::read(mqtt, key));
    }
    // The nested message may be absent. Protobuf then hands out a default instance, so consent
    // reads as false and the zero interval and precision are replaced by the checks below.
    for (const KeyLabel& entry : mapFields) {
        const QString key = QString::fromUtf16(entry.key);
        values.insert(key, section_fields::read(mqtt.map_report_settings(), key));
    }
    // Only the lower side is limited: 0 or 900 becomes 3600, while 7200 and larger values stay as
    // stored.
    if (mqttIntValue(values.value(u"publishIntervalSecs"_s)) < shortestInterval)
        values.insert(u"publishIntervalSecs"_s, shortestInterval);
    const qint64 precision = mqttIntValue(values.value(u"positionPrecision"_s));
    // A value outside the range goes to the default, not to the nearest limit: both 0 and 32 bits
    // become 14.
    if (precision < coarsestPrecision || precision > finestPrecision)
        values.insert(u"positionPrecision"_s, defaultPrecision);
    if (values.value(u"root"_s).toString().isEmpty())
        values.insert(u"root"_s, u"msh"_s);
    return values;
}

MqttSection::Message MqttSection::apply(const Message& stored, const QVariantMap& values,
    const QString& firmware, const PublicBroker& broker)
{
    // Editing a copy keeps whatever the radio stores outside the form, and leaves the stored
    // message as it was if a value cannot be written.
    Message edited = stored;
    for (const KeyLabel& entry : topFields) {
        const QString key = QString::fromUtf16(entry.key);
        section_fields::write(
            edited, key, section_fields::take(values, key), QString::fromUtf16(entry.label));
    }
    // Always present in the written message, with whatever else the radio keeps in it.
    meshtastic::ModuleConfig_MapReportSettings report = edited.map_report_settings();
    // These values are written whether or not the form shows them, so turning consent off still
    // stores the interval and precision held in the map.
    for (const KeyLabel& entry : mapFields) {
        const QString key = QString::fromUtf16(entry.key);
        section_fields::write(
            report, key, section_fields::take(values, key), QString::fromUtf16(entry.label));
    }
    *edited.mutable_map_report_settings() = std::move(report);

    // Has to run after the loop over topFields. It looks at the address just written, not the
    // stored one, and it replaces the user name, password and TLS values the loop took from the
    // map. With firmware 2.7.3, for instance, TLS is written as off even if the map says on.
    if (usesPublicServer(QString::fromStdString(edited.address()), broker)) {
        edited.set_username(PublicBroker::user().toStdString());
        edited.set_password(broker.password().toStdString());
        edited.set_tls_enabled(tlsRequired(firmware));
    }
    return edited;
}

QCoro::Task<bool> MqttSection::save(AdminSettings settings, AppDatabase& database, Message stored,
    QVariantMap values, QString firmware, PublicBroker broker)
{
    // The parameters taken by value live in the coroutine's frame until it ends, but the database
    // is only referenced and must outlive the task. An error raised by apply is stored in the task
    // and reaches the caller when it is awaited.
    meshtastic::ModuleConfig config;
    *config.mutable_mqtt() = apply(stored, values, firmware, broker);
    auto writing = saveModuleConfig(std::move(settings), database, key(), std::move(config));
    co_return co_await std::move(writing);
}

QCoro::Task<bool> MqttSection::save(AdminSettings settings, AppDatabase& database, Message stored,
    QVariantMap values, DeviceCaps caps)
{
    // Not a coroutine itself: it passes on the task of the overload above. The broker argument is
    // left out, so this path uses the build's broker.
    return save(std::move(settings), database, std::move(stored), std::move(values),
        std::move(caps.firmware));
}

void MqttSection::adjust(QVariantMap& values, const PublicBroker& broker)
{
    // For any other address the map stays untouched, so an account the user typed is not
    // overwritten.
    if (!_public(values, broker))
        return;
    // Replaces any account already in the map. The TLS value is not changed here; apply settles it
    // when the message is built.
    values.insert(u"username"_s, PublicBroker::user());
    values.insert(u"password"_s, broker.password());
}

} // namespace korvane
