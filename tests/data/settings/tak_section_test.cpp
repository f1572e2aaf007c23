/*
 * Checks that the team and role of a TAK config survive the trip into form values and back. The
 * tests read a stored message, change one or both numbers in the map, apply the map and compare
 * either the decoded message or its raw bytes. Numbers outside the schema are a separate concern:
 * one that came with the stored message must be kept, while one found in the edited values alone
 * must not replace what is stored.
 */
#include "data/settings/tak_section.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Tak = meshtastic::ModuleConfig_TAKConfig;

    // The extra field stands for data that this schema does not know. It has to come through
    // apply() untouched, which the unknown-field count checks.
    Tak storedTak()
    {
        Tak tak;
        tak.set_team(meshtastic::Team::Teal);
        tak.set_role(meshtastic::MemberRole::Medic);
        return test::withNewerField(tak);
    }

    TEST(TakSectionTest, TeamAndRoleChoices)
    {
        const FieldList fields = TakSection::fields();
        EXPECT_EQ(test::keysOf(fields), (QStringList { u"team"_s, u"role"_s }));
        for (const auto& field : fields)
            EXPECT_EQ(field->group(), u"Identity"_s);
        const auto team = test::choiceOf(fields, u"team"_s);
        // Fifteen options cover the numbers 0 to 14, so 15 in the next test is the first team
        // number the list lacks.
        EXPECT_EQ(test::valuesOf(team->options().options).size(), 15);
        EXPECT_EQ(team->options().options.first().label, u"Default (Cyan)"_s);
        EXPECT_EQ(team->options().options.at(8).label, u"Dark Blue"_s);
        const auto role = test::choiceOf(fields, u"role"_s);
        EXPECT_EQ(role->label(), u"Роль"_s);
        EXPECT_EQ(test::labelsOf(role->options().options),
            (QStringList { u"Default (Team Member)"_s, u"Team Member"_s, u"Team Lead"_s, u"HQ"_s,
                u"Sniper"_s, u"Medic"_s, u"Forward Observer"_s, u"RTO"_s, u"K9"_s }));

        const QVariantMap values = TakSection::read(storedTak());
        // Teal is 11 and Medic is 5 in the schema.
        EXPECT_EQ(values, (QVariantMap { { u"team"_s, qint64(11) }, { u"role"_s, qint64(5) } }));
        QVariantMap edited = values;
        edited.insert(u"team"_s, qint64(14));
        edited.insert(u"role"_s, qint64(8));
        const Tak written = test::reencoded(TakSection::apply(storedTak(), edited));
        EXPECT_EQ(written.team(), meshtastic::Team::Brown);
        EXPECT_EQ(written.role(), meshtastic::MemberRole::K9);
        // Both known fields were overwritten, and the one unknown field is still in the message.
        EXPECT_EQ(written.GetReflection()->GetUnknownFields(written).field_count(), 1);
    }

    TEST(TakSectionTest, NumbersTheSchemaLacksAreShownAndKept)
    {
        struct Case {
            const char* name;
            int tag;
            const char16_t* key;
            quint64 number;
        };
        const std::array cases {
            Case { "team 15", Tak::kTeamFieldNumber, u"team", 15 },
            Case { "role 9", Tak::kRoleFieldNumber, u"role", 9 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QString key = QString::fromUtf16(c.key);
            // Replaces one of the two stored numbers with one the schema lacks; the other field
            // keeps its listed value.
            const Tak stored = test::withWireEnum(storedTak(), c.tag, c.number);
            const QVariantMap values = TakSection::read(stored);
            EXPECT_EQ(values.value(key), QVariant(qint64(c.number)));
            // The unlisted number becomes the last choice, labelled with its digits, so the form
            // can show the current state.
            EXPECT_EQ(test::choiceOf(TakSection::fields(), key)->choices(values).last(),
                (ChoiceOption { QString::number(c.number), qint64(c.number) }));
            // Unedited it goes back as it came; the other field still takes an edit.
            EXPECT_EQ(proto::toBuffer(TakSection::apply(stored, values)), proto::toBuffer(stored));
            QVariantMap edited = values;
            // Edits whichever field is not under test: role when the case is about team, team when
            // it is about role.
            edited.insert(key == u"team"_s ? u"role"_s : u"team"_s, qint64(1));
            const Tak written = test::reencoded(TakSection::apply(stored, edited));
            EXPECT_EQ(TakSection::read(written).value(key), QVariant(qint64(c.number)));
            EXPECT_EQ(TakSection::read(written).value(key == u"team"_s ? u"role"_s : u"team"_s),
                QVariant(qint64(1)));
        }
        // A number neither the schema nor the radio has keeps the stored value.
        const QVariantMap huge { { u"team"_s, qint64(1) << 40 }, { u"role"_s, qint64(-1) } };
        const Tak written = TakSection::apply(storedTak(), huge);
        EXPECT_EQ(written.team(), meshtastic::Team::Teal);
        EXPECT_EQ(written.role(), meshtastic::MemberRole::Medic);
        // A map without a key, or with a text for a number, is a caller's mistake.
        EXPECT_THROW(TakSection::apply(storedTak(), { { u"team"_s, qint64(1) } }), Error);
        // The role is a valid number here, so the text given for team is what must cause the
        // error.
        EXPECT_THROW(
            TakSection::apply(storedTak(), { { u"team"_s, u"Red"_s }, { u"role"_s, 1 } }), Error);
    }

} // namespace
} // namespace korvane
