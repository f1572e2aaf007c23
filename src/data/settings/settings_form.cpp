/*
 * Holds an edited copy of a settings section beside the copy last loaded or saved, and saves the
 * first through a callback. An edit is normalised, stored and adjusted, and the derived answers
 * (errors, dirty, groups) are computed afresh from the two maps whenever they are asked for, so
 * changed() is all a screen needs. A save suspends in the middle: it works on a snapshot taken
 * beforehand and checks that the form still exists before touching it again.
 */
#include "data/settings/settings_form.h"

#include "core/common/error.h"
#include "data/settings/choice_field_spec.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include <exception>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    Q_LOGGING_CATEGORY(lcForm, "korvane.settings.form", QtWarningMsg)

    // The text of a failed save: the user text of our own errors, the description of others.
    QString failureText(std::exception_ptr failure)
    {
        // Rethrowing is how a stored exception gets back its type for the handlers below. The
        // pointer must not be null; submit() calls this only after it has caught something.
        try {
            // Error comes before std::exception, so its message() is used even if it is also a
            // std::exception.
            std::rethrow_exception(std::move(failure));
        } catch (const Error& error) {
            return error.message();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        } catch (...) {
            return u"Неизвестная ошибка"_s;
        }
    }

} // namespace

QString SettingsForm::notAcknowledgedText() { return u"Нода не подтвердила сохранение"_s; }

// Members are initialised in declaration order, m_initial before m_values, so the map is copied
// for the first before it is moved into the second. Swapping the two declarations would leave the
// initial values empty.
SettingsForm::SettingsForm(
    FieldList fields, QVariantMap initial, Adjust adjust, Check check, QObject* parent)
    : QObject(parent)
    , m_fields(std::move(fields))
    , m_adjust(std::move(adjust))
    , m_check(std::move(check))
    , m_initial(initial)
    , m_values(std::move(initial))
{
}

SettingsForm::~SettingsForm() = default;

const FieldSpec* SettingsForm::field(const QString& key) const
{
    for (const auto& field : m_fields) {
        if (field->key() == key)
            return field.get();
    }
    return nullptr;
}

bool SettingsForm::set(const QString& key, const QVariant& value)
{
    const FieldSpec* target = field(key);
    if (!target) {
        qCWarning(lcForm) << "the form has no field" << key;
        return false;
    }
    // Both refusals return before m_values is touched, so a rejected edit leaves no trace in the
    // form.
    const std::optional<QVariant> normalized = target->normalize(value);
    if (!normalized) {
        // The value itself stays out of the log: it may be a password.
        qCWarning(lcForm) << "field" << key << "cannot take a value of type"
                          << value.metaType().name();
        return false;
    }
    m_values.insert(key, *normalized);
    // Runs after the insert so that the hook sees the new value and can bring dependent ones into
    // line.
    if (m_adjust)
        m_adjust(m_values);
    m_saveError.reset();
    Q_EMIT changed();
    return true;
}

std::optional<QString> SettingsForm::error(const QString& key) const
{
    const FieldSpec* target = field(key);
    if (!target)
        return std::nullopt;
    return target->validate(m_values.value(key));
}

QVariantMap SettingsForm::errors() const
{
    QVariantMap out;
    for (const auto& field : m_fields) {
        // With duplicate keys, error() answers for the first field with that key, so a second
        // lookup could add nothing new.
        if (out.contains(field->key()))
            continue;
        if (const std::optional<QString> text = error(field->key()))
            out.insert(field->key(), *text);
    }
    return out;
}

std::optional<QString> SettingsForm::formError() const
{
    if (!m_check)
        return std::nullopt;
    return m_check(m_values);
}

// Hidden fields are skipped here but not in errors(), so a form can be valid and savable while
// errors() still lists a hidden field.
bool SettingsForm::isValid() const
{
    if (formError())
        return false;
    for (const auto& field : m_fields) {
        if (field->visible(m_values) && field->validate(m_values.value(field->key())))
            return false;
    }
    return true;
}

bool SettingsForm::isDirty() const
{
    for (const auto& field : m_fields) {
        // A key missing from both maps gives two invalid variants, which compare equal and count
        // as unedited.
        if (m_values.value(field->key()) != m_initial.value(field->key()))
            return true;
    }
    return false;
}

QList<SettingsForm::Group> SettingsForm::groups() const
{
    QList<Group> runs;
    for (const auto& field : m_fields) {
        if (!field->visible(m_values))
            continue;
        // Only the last run is compared. Visible fields titled A, A, B, A give three groups, while
        // a hidden field between two A fields does not split them.
        if (runs.isEmpty() || runs.last().title != field->group())
            runs.append({ field->group(), {} });
        runs.last().fields.append(field);
    }
    return runs;
}

QVariantList SettingsForm::groupList() const
{
    QVariantList out;
    for (const Group& group : groups()) {
        QVariantList fields;
        for (const auto& field : group.fields)
            fields.append(field->describe(m_values));
        out.append(QVariantMap {
            { u"title"_s, group.title ? QVariant(*group.title) : QVariant() },
            { u"fields"_s, fields },
        });
    }
    return out;
}

QVariantList SettingsForm::choices(const QString& key) const
{
    const auto* choice = dynamic_cast<const ChoiceFieldSpec*>(field(key));
    if (!choice)
        return {};
    QVariantList out;
    for (const ChoiceOption& option : choice->choices(m_values))
        out.append(option.toVariant());
    return out;
}

QString SettingsForm::confirmation(const QString& key, const QVariant& value) const
{
    const auto* choice = dynamic_cast<const ChoiceFieldSpec*>(field(key));
    if (!choice)
        return {};
    // Normalised as set() would do it, so the question is looked up for the number that would be
    // stored.
    const std::optional<QVariant> picked = choice->normalize(value);
    if (!picked)
        return {};
    return choice->confirmOf(picked->toLongLong()).value_or(QString());
}

// The callback is taken by value so that it lives in the coroutine frame, with whatever it
// captured, until the save completes.
QCoro::Task<bool> SettingsForm::submit(Save save)
{
    if (!save || !canSave())
        co_return false;
    // Set before the first suspension: canSave() is false from here on, which keeps a second
    // submit out.
    m_saving = true;
    m_saveError.reset();
    Q_EMIT changed();

    // What is sent is what becomes the initial values; later edits are not part of this save.
    const QVariantMap sent = m_values;
    const QVariantMap initialBefore = m_initial;
    const QPointer<SettingsForm> self(this);
    bool saved = false;
    std::exception_ptr failure;
    try {
        saved = co_await save(sent, initialBefore);
    } catch (...) {
        failure = std::current_exception();
    }
    // The screen may have closed while the radio answered.
    if (!self)
        co_return saved && !failure;

    if (failure) {
        saved = false;
        m_saveError = failureText(failure);
    } else if (saved) {
        m_initial = sent;
    } else {
        m_saveError = notAcknowledgedText();
    }
    // Reached after success, refusal and exception alike, and cleared before the signal so that
    // listeners reading canSave see the finished state.
    m_saving = false;
    Q_EMIT changed();
    co_return saved;
}

void SettingsForm::submit()
{
    if (!m_saveAction) {
        Q_EMIT submitted(false);
        return;
    }
    // The form is the context object, so the result is not delivered to a form that has since been
    // destroyed.
    QCoro::connect(submit(m_saveAction), this, [this](bool saved) { Q_EMIT submitted(saved); });
}

void SettingsForm::reload(const QVariantMap& fresh)
{
    // Collected before m_initial is replaced, since afterwards untouched fields would look edited.
    // With initial 3 and fresh 7, a field edited to 5 stays 5 and dirty, while one still at 3
    // becomes 7.
    QSet<QString> edited;
    for (const auto& field : m_fields) {
        if (m_values.value(field->key()) != m_initial.value(field->key()))
            edited.insert(field->key());
    }
    m_initial = fresh;
    for (const auto& field : m_fields) {
        const QString& key = field->key();
        if (edited.contains(key))
            continue;
        const auto found = fresh.constFind(key);
        // Removing the value matches its absence from the new initial map, so the field stays
        // clean.
        if (found == fresh.cend())
            m_values.remove(key);
        else
            m_values.insert(key, *found);
    }
    Q_EMIT changed();
}

} // namespace korvane
