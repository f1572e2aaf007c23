/*
 * Turns the TAK module's two enum settings into a form and the form's values back into the radio's
 * message. fields() draws its options from teams() and roles(), read() fills a map under the keys
 * "team" and "role", and apply() takes those keys from such a map and writes them onto a copy of
 * the stored message. save() passes its arguments on to saveSection(). No state is kept, so the
 * two key strings tie the steps together and must be spelled alike in every function.
 */
#include "data/settings/tak_section.h"

#include "data/settings/choice_field_spec.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString TakSection::key() { return u"tak"_s; }

QStringList TakSection::editedFields() { return { u"team"_s, u"role"_s }; }

QStringList TakSection::keptFields() { return {}; }

QList<ChoiceOption> TakSection::teams()
{
    // The numbers are the enum values sent to the radio, so an entry may be relabelled or moved
    // but not renumbered. 0 and 10 both read as Cyan yet differ: 0 leaves the choice to the
    // firmware, 10 asks for it outright.
    return { { u"Default (Cyan)"_s, 0 }, { u"White"_s, 1 }, { u"Yellow"_s, 2 }, { u"Orange"_s, 3 },
        { u"Magenta"_s, 4 }, { u"Red"_s, 5 }, { u"Maroon"_s, 6 }, { u"Purple"_s, 7 },
        { u"Dark Blue"_s, 8 }, { u"Blue"_s, 9 }, { u"Cyan"_s, 10 }, { u"Teal"_s, 11 },
        { u"Green"_s, 12 }, { u"Dark Green"_s, 13 }, { u"Brown"_s, 14 } };
}

QList<ChoiceOption> TakSection::roles()
{
    return { { u"Default (Team Member)"_s, 0 }, { u"Team Member"_s, 1 }, { u"Team Lead"_s, 2 },
        { u"HQ"_s, 3 }, { u"Sniper"_s, 4 }, { u"Medic"_s, 5 }, { u"Forward Observer"_s, 6 },
        { u"RTO"_s, 7 }, { u"K9"_s, 8 } };
}

FieldList TakSection::fields()
{
    const QString identity = u"Identity"_s;
    FieldList list;
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"team"_s,
            .label = u"Team"_s,
            .help = u"These values are included in TAK position reports. Leaving either at its "
                    u"default lets the firmware choose Cyan and Team Member."_s,
            .group = identity },
        ChoiceFieldSpec::Options { .options = teams() });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"role"_s, .label = u"Роль"_s, .group = identity },
        ChoiceFieldSpec::Options { .options = roles() });
    return list;
}

QVariantMap TakSection::read(const Message& tak)
{
    return { { u"team"_s, section_fields::read(tak, u"team") },
        { u"role"_s, section_fields::read(tak, u"role") } };
}

TakSection::Message TakSection::apply(const Message& stored, const QVariantMap& values)
{
    // The copy carries along whatever the two writes below leave untouched.
    Message edited = stored;
    section_fields::writeListed(edited, u"team", section_fields::take(values, u"team"_s));
    section_fields::writeListed(edited, u"role", section_fields::take(values, u"role"_s));
    return edited;
}

QCoro::Task<bool> TakSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<TakSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
