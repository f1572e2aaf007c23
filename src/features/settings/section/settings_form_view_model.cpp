#include "features/settings/section/settings_form_view_model.h"

#include "data/settings/choice_field_spec.h"
#include "data/settings/double_field_spec.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/pin_list_field_spec.h"
#include "data/settings/remote_pins.h"
#include "data/settings/settings_form.h"
#include "features/settings/section/number_entry.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // A card's key: its title and how many cards with that title come before it.
    QString cardKey(const QString& group, int occurrence)
    {
        return group + u'\x1f' + QString::number(occurrence);
    }

    QString joinedHelp(const QVariant& help, const QVariant& note)
    {
        QStringList parts;
        for (const QVariant& part : { help, note }) {
            if (!part.isNull() && !part.toString().isEmpty())
                parts << part.toString();
        }
        return parts.join(u"\n\n"_s);
    }

} // namespace

SettingsFormViewModel::SettingsFormViewModel(QObject* parent)
    : QObject(parent)
{
}

SettingsFormViewModel::~SettingsFormViewModel() = default;

void SettingsFormViewModel::setForm(SettingsForm* form)
{
    if (form == m_form)
        return;
    QObject::disconnect(m_formConnection);
    m_form = form;
    if (form)
        m_formConnection
            = connect(form, &SettingsForm::changed, this, &SettingsFormViewModel::refresh);
    refresh();
    Q_EMIT formChanged();
}

void SettingsFormViewModel::setDefaultGroupTitle(const QString& title)
{
    if (title == m_defaultGroupTitle)
        return;
    m_defaultGroupTitle = title;
    refresh();
    Q_EMIT defaultGroupTitleChanged();
}

const FieldSpec* SettingsFormViewModel::fieldOf(const QString& key) const
{
    return m_form ? m_form->field(key) : nullptr;
}

bool SettingsFormViewModel::closedForSaving() const { return !m_form || m_form->isSaving(); }

QString SettingsFormViewModel::valueText(const QString& key) const
{
    const FieldSpec* field = fieldOf(key);
    if (!field)
        return {};
    const QVariant value = m_form->value(key);
    if (!value.isValid() || value.isNull())
        return {};
    switch (field->kind()) {
    case FieldSpec::Kind::text:
        return value.toString();
    case FieldSpec::Kind::integer:
    case FieldSpec::Kind::choice:
        return QString::number(value.toLongLong());
    case FieldSpec::Kind::real:
        return NumberEntry::realText(value.toDouble());
    case FieldSpec::Kind::boolean:
    case FieldSpec::Kind::pinList:
        return {};
    }
    return {};
}

FormFieldsModel::Row SettingsFormViewModel::rowOf(
    const FieldSpec& field, const QVariantMap& values) const
{
    QVariantMap entries = field.describe(values);
    entries.remove(u"key"_s);
    entries.remove(u"group"_s);
    const QVariant help = entries.value(u"help"_s);
    entries.insert(u"help"_s, help.isNull() ? QString() : help.toString());
    entries.insert(u"helpText"_s, joinedHelp(help, entries.value(u"note"_s)));
    entries.remove(u"note"_s);
    entries.insert(u"valueText"_s, valueText(field.key()));
    entries.insert(u"error"_s, field.validate(values.value(field.key())).value_or(QString()));
    const QVariant unit = entries.value(u"unit"_s);
    entries.insert(u"unit"_s, unit.isNull() ? QString() : unit.toString());
    entries.insert(u"obscure"_s, entries.value(u"obscure"_s).toBool());

    switch (field.kind()) {
    case FieldSpec::Kind::choice: {
        const QVariantList options = entries.value(u"options"_s).toList();
        const qint64 current = values.value(field.key()).toLongLong();
        int at = -1;
        for (int i = 0; i < options.size(); ++i) {
            if (options.at(i).toMap().value(u"value"_s).toLongLong() == current) {
                at = i;
                break;
            }
        }
        entries.insert(u"choiceIndex"_s, at);
        break;
    }
    case FieldSpec::Kind::pinList: {
        const qsizetype count = entries.value(u"pins"_s).toList().size();
        entries.insert(u"pinCount"_s, int(count));
        entries.insert(u"canAddPin"_s, count < entries.value(u"maxPins"_s).toInt());
        // The value itself (the pins as a gadget) is read through "pins".
        entries.remove(u"value"_s);
        break;
    }
    default:
        break;
    }
    return { field.key(), entries };
}

void SettingsFormViewModel::refresh()
{
    QList<FormGroupsModel::Row> cards;
    QSet<QString> kept;
    if (m_form) {
        const QVariantMap values = m_form->values();
        QHash<QString, int> seen;
        for (const SettingsForm::Group& group : m_form->groups()) {
            const QString name = group.title.value_or(QString());
            const QString key = cardKey(name, seen[name]++);
            FormFieldsModel*& fields = m_fieldModels[key];
            if (!fields)
                fields = new FormFieldsModel(this);
            QList<FormFieldsModel::Row> rows;
            rows.reserve(group.fields.size());
            for (const auto& field : group.fields)
                rows << rowOf(*field, values);
            fields->setRows(rows);
            kept.insert(key);
            cards << FormGroupsModel::Row { key, group.title ? *group.title : m_defaultGroupTitle,
                name, fields };
        }
    }
    m_groups.setRows(cards);
    // Only now that no card shows them may the models of gone cards go.
    for (auto it = m_fieldModels.begin(); it != m_fieldModels.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        it = m_fieldModels.erase(it);
    }
    Q_EMIT revised();
}

void SettingsFormViewModel::enter(const QString& key, const QString& text)
{
    const FieldSpec* field = fieldOf(key);
    if (!field)
        return;
    switch (field->kind()) {
    case FieldSpec::Kind::text:
        m_form->set(key, text);
        return;
    case FieldSpec::Kind::integer: {
        const auto* spec = static_cast<const IntFieldSpec*>(field);
        if (const std::optional<qint64> number = NumberEntry::parseInteger(text))
            m_form->set(key, std::clamp(*number, spec->min(), spec->max()));
        return;
    }
    case FieldSpec::Kind::real: {
        const auto* spec = static_cast<const DoubleFieldSpec*>(field);
        if (const std::optional<double> number = NumberEntry::parseReal(text))
            m_form->set(key, std::clamp(*number, spec->min(), spec->max()));
        return;
    }
    case FieldSpec::Kind::boolean:
    case FieldSpec::Kind::choice:
    case FieldSpec::Kind::pinList:
        return;
    }
}

QString SettingsFormViewModel::inputText(const QString& key, const QString& shown) const
{
    const FieldSpec* field = fieldOf(key);
    if (!field)
        return shown;
    const QString current = valueText(key);
    const bool numeric
        = field->kind() == FieldSpec::Kind::integer || field->kind() == FieldSpec::Kind::real;
    return NumberEntry::keepsText(shown, current, numeric) ? shown : current;
}

bool SettingsFormViewModel::setValue(const QString& key, const QVariant& value)
{
    if (closedForSaving() || !fieldOf(key))
        return false;
    return m_form->set(key, value);
}

QString SettingsFormViewModel::confirmation(const QString& key, const QVariant& value) const
{
    return m_form ? m_form->confirmation(key, value) : QString();
}

std::optional<QVariantList> SettingsFormViewModel::pinsOf(const QString& key) const
{
    const FieldSpec* field = fieldOf(key);
    if (!field || field->kind() != FieldSpec::Kind::pinList)
        return std::nullopt;
    const std::optional<RemotePins> pins = RemotePins::fromVariant(m_form->value(key));
    return pins ? pins->toVariantList() : QVariantList();
}

void SettingsFormViewModel::setPins(const QString& key, const QVariantList& pins)
{
    m_form->set(key, pins);
}

void SettingsFormViewModel::setPinGpio(const QString& key, int row, const QString& text)
{
    std::optional<QVariantList> pins = pinsOf(key);
    if (closedForSaving() || !pins || row < 0 || row >= pins->size())
        return;
    const std::optional<qint64> number = NumberEntry::parseInteger(text);
    if (!number)
        return;
    QVariantMap pin = pins->at(row).toMap();
    pin.insert(u"gpio"_s,
        int(std::clamp<qint64>(
            *number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    (*pins)[row] = pin;
    setPins(key, *pins);
}

void SettingsFormViewModel::setPinName(const QString& key, int row, const QString& text)
{
    std::optional<QVariantList> pins = pinsOf(key);
    if (closedForSaving() || !pins || row < 0 || row >= pins->size())
        return;
    QVariantMap pin = pins->at(row).toMap();
    pin.insert(u"name"_s, text);
    (*pins)[row] = pin;
    setPins(key, *pins);
}

void SettingsFormViewModel::setPinType(const QString& key, int row, const QVariant& type)
{
    std::optional<QVariantList> pins = pinsOf(key);
    if (closedForSaving() || !pins || row < 0 || row >= pins->size())
        return;
    bool ok = false;
    const double number = type.toDouble(&ok);
    QVariantMap pin = pins->at(row).toMap();
    pin.insert(u"type"_s, ok && std::isfinite(number) ? int(number) : 0);
    (*pins)[row] = pin;
    setPins(key, *pins);
}

void SettingsFormViewModel::removePin(const QString& key, int row)
{
    std::optional<QVariantList> pins = pinsOf(key);
    if (closedForSaving() || !pins || row < 0 || row >= pins->size())
        return;
    pins->removeAt(row);
    setPins(key, *pins);
}

void SettingsFormViewModel::addPin(const QString& key)
{
    std::optional<QVariantList> pins = pinsOf(key);
    if (closedForSaving() || !pins)
        return;
    const auto* spec = static_cast<const PinListFieldSpec*>(fieldOf(key));
    if (pins->size() >= spec->maxPins())
        return;
    pins->append(QVariantMap { { u"gpio"_s, 0 }, { u"name"_s, QString() }, { u"type"_s, 0 } });
    setPins(key, *pins);
}

QString SettingsFormViewModel::pinText(
    const QString& key, int row, const QString& part, const QString& shown) const
{
    const std::optional<QVariantList> pins = pinsOf(key);
    if (!pins || row < 0 || row >= pins->size())
        return shown;
    const QVariantMap pin = pins->at(row).toMap();
    if (part == u"gpio"_s) {
        const QString current = QString::number(pin.value(u"gpio"_s).toInt());
        return NumberEntry::keepsText(shown, current, true) ? shown : current;
    }
    const QString current = pin.value(u"name"_s).toString();
    return shown == current ? shown : current;
}

} // namespace korvane
