/*
 * Maps the radio's screen settings to form values and back one for one: a single key table serves
 * editedFields, read and apply, and no value is corrected on the way. The rest builds the form,
 * where fields joins option lists, labels and help texts into one spec for each key. Two time
 * settings have a special number each, which their label functions catch before handing ordinary
 * times to Intervals. Edits are laid over a copy of the stored message, so what the form does not
 * show survives.
 */
#include "data/settings/display_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/intervals.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_keys.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_keys::KeyField;

    // In the order read writes them and apply sets them.
    constexpr std::array<KeyField, 10> displayKeyFields { {
        { u"compassOrientation", u"compassOrientation", u"Направление компаса" },
        { u"use12hClock", u"use12hClock", u"12-часовой формат" },
        { u"headingBold", u"headingBold", u"Жирный заголовок" },
        { u"units", u"units", u"Единицы измерения на экране" },
        { u"screenOnSecs", u"screenOnSecs", u"Экран включен на" },
        { u"autoScreenCarouselSecs", u"autoScreenCarouselSecs", u"Интервал карусели" },
        { u"wakeOnTapOrMotion", u"wakeOnTapOrMotion",
            u"Экран пробуждения при нажатии или движении" },
        { u"flipScreen", u"flipScreen", u"Перевернуть экран" },
        { u"displaymode", u"displaymode", u"Режим экрана" },
        { u"oled", u"oled", u"Тип OLED" },
    } };

    // Takes a plain function pointer, so a static member such as _carouselLabel fits but a
    // capturing lambda does not. The order of the values becomes the order of offer: 0 and 15 give
    // "Выключено" with 0, then the label of 15 with 15.
    QList<ChoiceOption> labelled(const QList<qint64>& values, QString (*label)(qint64))
    {
        QList<ChoiceOption> options;
        for (const qint64 value : values)
            options << ChoiceOption { label(value), value };
        return options;
    }

} // namespace

QString DisplaySection::key() { return u"display"_s; }

QStringList DisplaySection::editedFields() { return section_keys::fieldNames(displayKeyFields); }

QStringList DisplaySection::keptFields()
{
    return { u"gpsFormat"_s, u"compassNorthTop"_s, u"useLongNodeName"_s,
        u"enableMessageBubbles"_s };
}

QList<ChoiceOption> DisplaySection::compassOrientations()
{
    // Numbers 4 to 7 are the inverted forms of 0 to 3 at the same angle: 6 is 2 (180°) plus 4. The
    // map holds this number, not the angle.
    return {
        { u"0°"_s, 0 },
        { u"90°"_s, 1 },
        { u"180°"_s, 2 },
        { u"270°"_s, 3 },
        { u"0° Inverted"_s, 4 },
        { u"90° Inverted"_s, 5 },
        { u"180° Inverted"_s, 6 },
        { u"270° Inverted"_s, 7 },
    };
}

QList<ChoiceOption> DisplaySection::units() { return { { u"Metric"_s, 0 }, { u"Imperial"_s, 1 } }; }

QList<ChoiceOption> DisplaySection::displayModes()
{
    return {
        { u"Default 128x64 screen layout"_s, 0 },
        { u"Optimized for 2 color displays"_s, 1 },
        { u"Inverted top bar for 2 Color display"_s, 2 },
        { u"TFT Full Color Displays"_s, 3 },
    };
}

QList<ChoiceOption> DisplaySection::oledTypes()
{
    return {
        { u"Detect Automatically"_s, 0 },
        { u"SSD 1306"_s, 1 },
        { u"SH 1106"_s, 2 },
        { u"SH 1107"_s, 3 },
    };
}

QString DisplaySection::oledLabel(qint64 value)
{
    // Meant for values outside oledTypes: 5 gives "SH 1107 Rotated" and 6 gives "6". An offered
    // value would come back as bare digits too, 1 as "1" and not "SSD 1306", so the option list
    // must supply those names.
    if (value == 4)
        return u"SH 1107 128x128"_s;
    if (value == 5)
        return u"SH 1107 Rotated"_s;
    return QString::number(value);
}

QList<qint64> DisplaySection::screenOnTimes()
{
    return { 15, 30, 60, 300, 600, 900, 1800, 3600, alwaysOnSecs };
}

// The leading 0 is a real choice, "off", and not a missing value; _carouselLabel gives it its
// name.
QList<qint64> DisplaySection::carouselIntervals() { return { 0, 15, 30, 60, 300, 600, 900 }; }

QString DisplaySection::_screenOnLabel(qint64 seconds)
{
    // Without this test the number would go to Intervals::label like any other time. The match is
    // exact, so 31535999 is labelled as an interval.
    if (seconds == alwaysOnSecs)
        return u"Всегда включен"_s;
    return Intervals::label(seconds);
}

QString DisplaySection::_carouselLabel(qint64 seconds)
{
    if (seconds == 0)
        return u"Выключено"_s;
    return Intervals::label(seconds);
}

FieldList DisplaySection::fields()
{
    const QString screen = u"Экран устройства"_s;
    const QString timing = u"Выбор времени и переопределения"_s;

    // Same order as displayKeyFields. The table and this list are kept in step by hand: a key in
    // only one of them would be read with no field to edit it, or shown with no value read for it.
    FieldList list;
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"compassOrientation"_s,
            .label = u"Направление компаса"_s,
            .help = u"Указывает, как повернуть или инвертировать вывод компаса для точного "
                    u"отображения."_s,
            .group = screen },
        ChoiceFieldSpec::Options { .options = compassOrientations() });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"use12hClock"_s,
        .label = u"12-часовой формат"_s,
        .help = u"Устанавливает 12-часовой формат экранных часов."_s,
        .group = screen });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"headingBold"_s,
        .label = u"Жирный заголовок"_s,
        .help = u"Выделять жирным шрифтом текст заголовка на экране."_s,
        .group = screen });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"units"_s,
            .label = u"Единицы измерения на экране"_s,
            .help = u"Единицы измерения, отображаемые на экране устройства."_s,
            .group = screen },
        ChoiceFieldSpec::Options { .options = units() });
    // _screenOnLabel serves twice: it labels the offered times and, through labelOf, a stored time
    // that is not offered, such as 45 seconds, so both are worded alike.
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"screenOnSecs"_s,
            .label = u"Экран включен на"_s,
            .help = u"Как долго экран остается включенным после нажатия кнопки пользователя или "
                    u"получения сообщений."_s,
            .group = timing },
        ChoiceFieldSpec::Options { .options = labelled(screenOnTimes(), &_screenOnLabel),
            .labelOf
            = [](qint64 value) -> std::optional<QString> { return _screenOnLabel(value); } });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"autoScreenCarouselSecs"_s,
            .label = u"Интервал карусели"_s,
            .help = u"Автоматически переключает на следующую страницу на экране как карусель, "
                    u"основываясь на заданном интервале."_s,
            .group = timing },
        ChoiceFieldSpec::Options { .options = labelled(carouselIntervals(), &_carouselLabel),
            .labelOf
            = [](qint64 value) -> std::optional<QString> { return _carouselLabel(value); } });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"wakeOnTapOrMotion"_s,
        .label = u"Экран пробуждения при нажатии или движении"_s,
        .help = u"Требуется наличие акселерометра на вашем устройстве."_s,
        .group = timing });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"flipScreen"_s,
        .label = u"Перевернуть экран"_s,
        .help = u"Перевернуть экран вертикально"_s,
        .group = timing });
    // The key is all lower case, as in displayKeyFields; displayMode would be a different key in
    // the map.
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"displaymode"_s,
            .label = u"Режим экрана"_s,
            .help = u"Переопределить макет экрана по умолчанию"_s,
            .group = timing },
        ChoiceFieldSpec::Options { .options = displayModes() });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"oled"_s,
            .label = u"Тип OLED"_s,
            .help = u"Переопределить автоматическое обнаружение OLED-экрана."_s,
            .group = timing },
        ChoiceFieldSpec::Options { .options = oledTypes(),
            .labelOf = [](qint64 value) -> std::optional<QString> { return oledLabel(value); } });
    return list;
}

QVariantMap DisplaySection::read(const Message& display)
{
    QVariantMap values;
    // No correction follows, unlike in DeviceSection, so an OLED type of 5 enters the map as 5 and
    // is written back as 5 if left alone.
    section_keys::readInto(values, display, displayKeyFields);
    return values;
}

DisplaySection::Message DisplaySection::apply(const Message& stored, const QVariantMap& values)
{
    // Works on a copy, so the caller's message is intact if writeFrom raises on a bad enum number,
    // and the four kept fields carry over.
    Message edited = stored;
    section_keys::writeFrom(edited, values, displayKeyFields);
    return edited;
}

QCoro::Task<bool> DisplaySection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<DisplaySection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
