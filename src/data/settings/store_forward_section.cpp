/*
 * Maps the store-and-forward settings between the radio's message and a form's value map. One key
 * table drives reading, writing and the list of edited fields, while fields() describes the same
 * keys for the screen. Every field but the master switch depends on that switch for its
 * visibility, and hiding a field does not remove its value from the map.
 */
#include "data/settings/store_forward_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The fields in the order read writes them; each key is the json name of its field. No enum
    // field here, so no label is ever named in an error: each label is its key.
    constexpr section_fields::Mirrored storeForwardKeys[] { { u"enabled", u"enabled" },
        { u"heartbeat", u"heartbeat" }, { u"records", u"records" },
        { u"historyReturnMax", u"historyReturnMax" },
        { u"historyReturnWindow", u"historyReturnWindow" }, { u"isServer", u"isServer" } };

    // Upper bound shared by the three number fields.
    constexpr qint64 largestCount = 1000000;

} // namespace

QString StoreForwardSection::key() { return u"storeForward"_s; }

QStringList StoreForwardSection::editedFields()
{
    // Derived from the table that read() and apply() use, so a new row reaches all three. It also
    // needs a spec with the same key in fields() to be editable.
    return section_fields::namesOf(storeForwardKeys);
}

QStringList StoreForwardSection::keptFields() { return {}; }

bool StoreForwardSection::_on(const QVariantMap& values)
{
    // A map without the key gives an invalid variant, which converts to false, so the module then
    // counts as off.
    return values.value(u"enabled"_s).toBool();
}

bool StoreForwardSection::showServerNote(const QVariantMap& values)
{
    return _on(values) && values.value(u"isServer"_s).toBool();
}

FieldList StoreForwardSection::fields()
{
    const QString settings = u"Настройки"_s;
    // Evaluated against the values passed in on each call, so flipping the switch shows or hides
    // the dependent fields at once.
    const FieldPredicate storeForwardOn = [](const QVariantMap& values) { return _on(values); };
    FieldList list;
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"enabled"_s,
        .label = u"Store & Forward включена"_s,
        .help = u"Включает модуль хранения и пересылки."_s,
        .group = u"Параметры"_s });
    // This field and the three numbers after it share a group title and must stay adjacent, since
    // SettingsForm::groups() merges only consecutive fields into a card.
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"heartbeat"_s,
        .label = u"Отправить сердцебиение"_s,
        .help = u"Отправить heartbeat для оповещения о присутствии сервера."_s,
        .group = settings,
        .visibleIf = storeForwardOn });
    // The lower bound of the number fields has to stay 0, because their help texts give 0 a
    // meaning of its own.
    list << std::make_shared<IntFieldSpec>(
        FieldBase { .key = u"records"_s,
            .label = u"Количество записей"_s,
            .help = u"Maximum number of messages to store. 0 uses three quarters of free PSRAM."_s,
            .group = settings,
            .visibleIf = storeForwardOn },
        0, largestCount);
    list << std::make_shared<IntFieldSpec>(
        FieldBase { .key = u"historyReturnMax"_s,
            .label = u"Максимальное возвращение истории"_s,
            .help = u"Maximum number of stored messages returned per request. 0 uses 25."_s,
            .group = settings,
            .visibleIf = storeForwardOn },
        0, largestCount);
    list << std::make_shared<IntFieldSpec>(
        FieldBase { .key = u"historyReturnWindow"_s,
            .label = u"Временное окно возврата истории"_s,
            .help = u"How far back, in minutes, stored messages are returned. 0 uses 240."_s,
            .group = settings,
            .visibleIf = storeForwardOn },
        0, largestCount, u"мин"_s);
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"isServer"_s,
        .label = u"Сервер"_s,
        .help = u"Включить это устройство как сервер хранения и пересылки. Требуется устройство "
                u"ESP32 с PSRAM."_s,
        .group = u"Параметры сервера"_s,
        .visibleIf = storeForwardOn });
    return list;
}

QVariantMap StoreForwardSection::read(const Message& storeForward)
{
    QVariantMap values;
    section_fields::readMirrored(values, storeForward, storeForwardKeys);
    return values;
}

StoreForwardSection::Message StoreForwardSection::apply(
    const Message& stored, const QVariantMap& values)
{
    // Starting from a copy of the stored message keeps whatever the key table does not name.
    Message edited = stored;
    section_fields::writeMirrored(edited, values, storeForwardKeys);
    return edited;
}

QCoro::Task<bool> StoreForwardSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<StoreForwardSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
