/*
 * Checks the tables of configuration sections against the protobuf descriptors of the two
 * envelopes, then drives the entries' read, apply and fields with generated data. A message takes
 * one path: fill makes a random section, envelopeOf wraps it, entry.read turns the envelope into a
 * map of values, and applied runs entry.apply to merge such a map into another stored envelope.
 * Messages are compared by their encoded bytes, whole or one field at a time. The tests share no
 * mutable state, so they can run in any order.
 */
#include "core/proto/message_codec.h"
#include "core/proto/message_fields.h"
#include "data/settings/config_sections.h"
#include "data/settings/section_value_error.h"

#include "support/task_runner.h"
#include "support/test_support.h"

#include <QRandomGenerator>
#include <QSet>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using google::protobuf::Descriptor;
    using google::protobuf::FieldDescriptor;
    using google::protobuf::Message;

    // Variants of the envelopes that are no configuration section of their own (the session key,
    // the device UI, the status message that the owner form edits, the mesh beacon); every other
    // variant has its row in a table.
    const QStringList configNoSection { u"sessionkey"_s, u"deviceUi"_s };
    // The names are struck from the result of fieldNames for the envelope, so they must be spelled
    // as proto::fieldsOf spells them.
    const QStringList moduleNoSection { u"statusmessage"_s, u"meshBeacon"_s };

    // The pointers lead into the tables themselves, so the tables have to stay alive and unchanged
    // while the list is in use.
    QList<const SectionEntry*> allSections()
    {
        QList<const SectionEntry*> all;
        for (const SectionEntry& entry : configSections())
            all << &entry;
        for (const SectionEntry& entry : moduleSections())
            all << &entry;
        return all;
    }

    // The names come in the order of proto::fieldsOf; callers sort both sides before they compare.
    QStringList fieldNames(const Descriptor* type)
    {
        QStringList names;
        for (const proto::FieldInfo& field : proto::fieldsOf(type))
            names << field.name;
        return names;
    }

    // Capabilities that between them switch every capability-dependent field on and off.
    QList<DeviceCaps> capsVariants()
    {
        DeviceCaps everything;
        everything.firmware = u"2.8.0"_s;
        everything.hasEthernet = true;
        everything.hasWifi = true;
        everything.hwModel = 64;
        everything.primaryPublic = true;
        everything.role = 5;
        everything.xeddsa = true;
        // Ethernet, wifi and the other members not named here keep their defaults, so this variant
        // differs from the default-constructed one through its firmware, its model and an xeddsa
        // that is set explicitly.
        DeviceCaps older;
        older.firmware = u"2.5.0"_s;
        older.hwModel = 9;
        older.xeddsa = false;
        return { DeviceCaps {}, everything, older };
    }

    // Every field of `message` set to a value drawn from `random` (repeated fields get up to
    // three elements, one member of each oneof is set, enums take listed values).
    void fill(Message& message, QRandomGenerator& random, int depth = 0)
    {
        // Everything goes through reflection, so one routine serves each section type and picks up
        // new fields of the proto without a change here.
        const Descriptor* type = message.GetDescriptor();
        const auto* reflection = message.GetReflection();
        for (int i = 0; i < type->field_count(); ++i) {
            const FieldDescriptor* field = type->field(i);
            // Setting a second member of a oneof would clear the first, so later members are
            // skipped once one is set. real_containing_oneof ignores the synthetic oneofs of
            // optional fields, which are therefore filled like plain ones.
            if (const auto* oneof = field->real_containing_oneof();
                oneof != nullptr && reflection->HasOneof(message, oneof))
                continue;
            // bounded(4) yields 0 to 3, so a repeated field may also stay empty.
            const int count = field->is_repeated() ? int(random.bounded(4)) : 1;
            for (int n = 0; n < count; ++n) {
                // Reflection treats Set on a repeated field and Add on a singular one as a usage
                // error, hence the choice in each case below.
                const bool add = field->is_repeated();
                switch (field->cpp_type()) {
                case FieldDescriptor::CPPTYPE_BOOL: {
                    const bool v = random.bounded(2) == 1;
                    add ? reflection->AddBool(&message, field, v)
                        : reflection->SetBool(&message, field, v);
                    break;
                }
                case FieldDescriptor::CPPTYPE_INT32:
                case FieldDescriptor::CPPTYPE_INT64:
                case FieldDescriptor::CPPTYPE_UINT32:
                case FieldDescriptor::CPPTYPE_UINT64:
                case FieldDescriptor::CPPTYPE_FLOAT:
                case FieldDescriptor::CPPTYPE_DOUBLE: {
                    // A fractional field gets 0.00 to 2999.99, so a draw of 12345 becomes 123.45;
                    // an integer field gets 0 to 69999. Nothing is negative, which lets signed and
                    // unsigned fields share one path.
                    const QVariant v = field->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT
                            || field->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE
                        ? QVariant(double(random.bounded(300000)) / 100.0)
                        : QVariant(qint64(random.bounded(70000)));
                    if (add) {
                        // For a repeated number the list is read, extended by one element and
                        // written back whole, because proto::writeField is handed the complete
                        // value of the field.
                        QVariantList list = proto::readField(message, field).toList();
                        list << v;
                        proto::writeField(message, field, list);
                    } else {
                        proto::writeField(message, field, v);
                    }
                    break;
                }
                case FieldDescriptor::CPPTYPE_ENUM: {
                    const auto* values = field->enum_type();
                    // Draws an index into the listed values and then looks up its number, so gaps
                    // in the numbering are never hit: with the values 0, 1 and 5, index 2 gives 5.
                    const int number
                        = values->value(int(random.bounded(values->value_count())))->number();
                    add ? reflection->AddEnumValue(&message, field, number)
                        : reflection->SetEnumValue(&message, field, number);
                    break;
                }
                case FieldDescriptor::CPPTYPE_STRING: {
                    std::string v;
                    // Bytes and text share this C++ type. Bytes may hold anything, zeros included,
                    // while a text field must be valid UTF-8 and so gets plain ASCII such as
                    // "t4711".
                    if (field->type() == FieldDescriptor::TYPE_BYTES) {
                        for (int b = 0; b < 32; ++b)
                            v.push_back(char(random.bounded(256)));
                    } else {
                        v = "t" + std::to_string(random.bounded(100000));
                    }
                    add ? reflection->AddString(&message, field, v)
                        : reflection->SetString(&message, field, v);
                    break;
                }
                case FieldDescriptor::CPPTYPE_MESSAGE:
                    // Ends the recursion for a type that contains itself: with the section at
                    // depth 0, a message at depth 3 is still filled, but its own message fields
                    // stay unset.
                    if (depth < 3) {
                        // The parent message owns what AddMessage and MutableMessage return, so
                        // nothing is freed here.
                        fill(add ? *reflection->AddMessage(&message, field)
                                 : *reflection->MutableMessage(&message, field),
                            random, depth + 1);
                    }
                    break;
                }
            }
        }
    }

    // The field `name` alone, encoded: equal when the two messages hold the same value there.
    QByteArray fieldBytes(const Message& message, const QString& name)
    {
        // New gives an empty message of the same run-time type, which the caller owns. Copying one
        // field into it keeps differences in the other fields out of the bytes.
        std::unique_ptr<Message> alone(message.New());
        proto::copyField(message, *alone, name);
        return proto::toBuffer(*alone);
    }

    // The envelope holding `section` as its variant.
    std::unique_ptr<Message> envelopeOf(const SectionEntry& entry, const Message& section)
    {
        // The envelope's type is known only at run time, so the message is made from its
        // prototype. The prototype belongs to the factory, the new message to the caller.
        std::unique_ptr<Message> envelope(google::protobuf::MessageFactory::generated_factory()
                                              ->GetPrototype(entry.envelopeType())
                                              ->New());
        proto::setMessageField(*envelope, entry.key, section);
        return envelope;
    }

    // Runs the apply coroutine to its end. A failure is recorded without stopping the test, so
    // callers check the pointer before they use it.
    std::shared_ptr<const Message> applied(
        const SectionEntry& entry, const Message& envelope, const QVariantMap& values)
    {
        std::shared_ptr<const Message> result;
        auto applying = entry.apply(envelope, values);
        const test::TaskOutcome outcome
            = test::runTask(test::storeResult(std::move(applying), &result));
        EXPECT_EQ(test::errorText(outcome), u"<no error>"_s);
        return result;
    }

    TEST(ConfigSectionsTest, EveryVariantOfTheEnvelopesIsASectionOrNamedAsNotOne)
    {
        struct Table {
            const char* name;
            const Descriptor* envelope;
            const QList<SectionEntry>& sections;
            const QStringList& noSection;
        };
        const std::array tables {
            Table { "config", meshtastic::Config::descriptor(), configSections(), configNoSection },
            Table { "module", meshtastic::ModuleConfig::descriptor(), moduleSections(),
                moduleNoSection },
        };
        // Lives outside the loop so that it spans both tables: findSection gets a key without its
        // envelope, and a key present in both would be ambiguous.
        QSet<QString> keys;
        for (const Table& table : tables) {
            SCOPED_TRACE(table.name);
            // Starts from all variants of the envelope and strikes out the exempted ones. A
            // variant added to the proto with neither a row nor an exemption stays in this list
            // and fails the comparison at the end.
            QStringList expected = fieldNames(table.envelope);
            for (const QString& name : table.noSection)
                expected.removeOne(name);
            QStringList built;
            for (const SectionEntry& entry : table.sections) {
                SCOPED_TRACE(entry.key.toStdString());
                built << entry.key;
                EXPECT_FALSE(keys.contains(entry.key)) << "two sections share a key";
                keys.insert(entry.key);
                EXPECT_EQ(entry.envelopeType(), table.envelope);
                // Compares addresses: the lookup has to return the table's own entry, not an equal
                // copy.
                EXPECT_EQ(findSection(entry.key), &entry);
                // The key names the envelope's variant, of the section's message type.
                const FieldDescriptor* variant = proto::findField(table.envelope, entry.key);
                // Stops the test here, as the next check dereferences the pointer.
                ASSERT_NE(variant, nullptr);
                EXPECT_EQ(variant->message_type(), entry.message);
                // The prefix tells the two envelopes apart in the cache: lora becomes config.lora,
                // rangeTest becomes module.rangeTest.
                EXPECT_EQ(entry.cacheKey(),
                    (table.envelope == meshtastic::Config::descriptor() ? u"config."_s
                                                                        : u"module."_s)
                        + entry.key);
            }
            // Sorting leaves the order of the rows in the table free.
            built.sort();
            expected.sort();
            EXPECT_EQ(built, expected);
        }
        EXPECT_EQ(findSection(u"nothing"), nullptr);
    }

    TEST(ConfigSectionsTest, EveryFieldOfASectionsMessageIsEditedOrKeptAsItIs)
    {
        for (const SectionEntry* entry : allSections()) {
            SCOPED_TRACE(entry->key.toStdString());
            // With the lists joined, a field that is both edited and kept counts as a duplicate
            // too: {a, b} and {b} give a list of three but a set of two.
            QStringList listed = entry->editedFields + entry->keptFields;
            EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), listed.size())
                << "a field is listed twice";
            QStringList all = fieldNames(entry->message);
            // The comparison works both ways: a field of the proto that neither list names fails,
            // and so does a listed name that the message does not have.
            listed.sort();
            all.sort();
            EXPECT_EQ(listed, all);
        }
    }

    // For random stored messages A and B, applying A's values to B leaves each kept field and B's
    // unknown data exactly as B has them, and changes each edited field in at least one round (a
    // field listed as edited that apply never touches is caught). read writes the same keys for
    // every message, and every field of every capability variant has its key there.
    TEST(ConfigSectionsTest, ApplyWritesTheEditedFieldsAndKeepsEverythingElse)
    {
        // A bool copied straight from A differs from B in about half of the rounds, so the chance
        // that random values never differ in 24 rounds is near 1 in 16.8 million.
        constexpr int rounds = 24;
        for (const SectionEntry* entry : allSections()) {
            SCOPED_TRACE(entry->key.toStdString());
            // Seeded anew for each section, so a failure repeats and a section's data does not
            // depend on the rows before it.
            QRandomGenerator random(20250501);
            QSet<QString> written;
            // Holds the keys of the first round, which later rounds must match. QMap returns its
            // keys sorted, so comparing the lists compares the sets.
            std::optional<QStringList> keys;
            const Message* prototype
                = google::protobuf::MessageFactory::generated_factory()->GetPrototype(
                    entry->message);
            for (int round = 0; round < rounds; ++round) {
                SCOPED_TRACE(round);
                std::unique_ptr<Message> a(prototype->New());
                std::unique_ptr<Message> b(prototype->New());
                fill(*a, random);
                fill(*b, random);
                // Put into B alone, so if the number turns up in the result it came from the
                // stored message. It is added before the bytes are taken, which makes the later
                // check for changes cover it.
                b->GetReflection()->MutableUnknownFields(b.get())->AddVarint(999, 7);
                const QByteArray bBefore = proto::toBuffer(*b);

                const QVariantMap values = entry->read(*envelopeOf(*entry, *a));
                if (!keys)
                    keys = values.keys();
                EXPECT_EQ(values.keys(), *keys) << "read wrote other keys";

                // Kept in a variable because apply receives it by reference and it is inspected
                // again afterwards.
                const std::unique_ptr<Message> envelopeB = envelopeOf(*entry, *b);
                const std::shared_ptr<const Message> result = applied(*entry, *envelopeB, values);
                ASSERT_TRUE(result);
                ASSERT_EQ(result->GetDescriptor(), entry->message);
                EXPECT_EQ(proto::toBuffer(proto::messageField(*envelopeB, entry->key)), bBefore)
                    << "apply changed the stored message";

                for (const QString& name : entry->keptFields) {
                    SCOPED_TRACE(name.toStdString());
                    EXPECT_EQ(fieldBytes(*result, name), fieldBytes(*b, name));
                }
                // A and B may draw the same value, so an unchanged field is no failure in a single
                // round. The names are collected here and judged after the last one.
                for (const QString& name : entry->editedFields) {
                    if (fieldBytes(*result, name) != fieldBytes(*b, name))
                        written.insert(name);
                }
                const auto& unknown = result->GetReflection()->GetUnknownFields(*result);
                // A count of 0 would mean the unknown data was lost, 2 that it was merged twice.
                // The assertion also guards the access to element 0.
                ASSERT_EQ(unknown.field_count(), 1);
                EXPECT_EQ(unknown.field(0).number(), 999);
            }
            for (const QString& name : entry->editedFields)
                EXPECT_TRUE(written.contains(name)) << name.toStdString() << " is never written";

            for (const DeviceCaps& caps : capsVariants()) {
                // Starts empty for each variant, since the same field may well appear under
                // several capabilities. The reverse of the key check is not demanded: read may
                // write keys that no field shows.
                QSet<QString> seen;
                for (const auto& field : entry->fields(caps)) {
                    SCOPED_TRACE(field->key().toStdString());
                    EXPECT_TRUE(keys->contains(field->key())) << "read does not write the key";
                    EXPECT_FALSE(seen.contains(field->key())) << "two fields share the key";
                    seen.insert(field->key());
                }
            }
        }
    }

    // A module section whose apply completes later and that reads no capabilities.
    class ProbeSection {
    public:
        using Message = meshtastic::ModuleConfig_RangeTestConfig;
        using Envelope = meshtastic::ModuleConfig;

        static QString key() { return u"rangeTest"_s; }
        static QStringList editedFields() { return { u"sender"_s }; }
        static QStringList keptFields() { return { u"enabled"_s, u"save"_s, u"clearOnReboot"_s }; }
        // Takes no capabilities although entry.fields is called with a DeviceCaps, so
        // SectionEntry::of has to accept this shape as well.
        static FieldList fields() { return {}; }
        static QVariantMap read(const Message& message)
        {
            // qint64 holds the whole range of the unsigned 32-bit field; apply narrows it back.
            return { { u"sender"_s, qint64(message.sender()) } };
        }
        // Both parameters are taken by value, so they live in the coroutine frame and outlast a
        // suspension. Fields other than sender pass through from the stored message.
        static QCoro::Task<Message> apply(Message stored, QVariantMap values)
        {
            stored.set_sender(quint32(values.value(u"sender"_s).toLongLong()));
            co_return stored;
        }
        // The test below never calls it, so the false has no effect there.
        static QCoro::Task<bool> save(AdminSettings, AppDatabase&, Message, QVariantMap)
        {
            co_return false;
        }
    };

    TEST(ConfigSectionsTest, AnyShapeOfSectionFitsTheTable)
    {
        const SectionEntry entry = SectionEntry::of<ProbeSection>();
        EXPECT_EQ(entry.envelope, SectionEntry::Envelope::moduleConfig);
        EXPECT_EQ(entry.cacheKey(), u"module.rangeTest"_s);
        EXPECT_TRUE(entry.fields(DeviceCaps {}).isEmpty());
        // ProbeSection declares neither function, and the entry leaves both empty instead of
        // failing to compile; lora, further down, is the opposite case.
        EXPECT_FALSE(entry.adjust);
        EXPECT_FALSE(entry.check);

        meshtastic::ModuleConfig envelope;
        envelope.mutable_range_test()->set_enabled(true);
        envelope.mutable_range_test()->set_sender(30);
        EXPECT_EQ(entry.read(envelope), (QVariantMap { { u"sender"_s, qint64(30) } }));
        // The map names sender alone, so sender goes from 30 to 60 while enabled has to come from
        // the stored envelope.
        const auto result = applied(entry, envelope, { { u"sender"_s, qint64(60) } });
        ASSERT_TRUE(result);
        const auto& edited = static_cast<const meshtastic::ModuleConfig_RangeTestConfig&>(*result);
        EXPECT_EQ(edited.sender(), 60u);
        EXPECT_TRUE(edited.enabled());

        const SectionEntry* lora = findSection(u"lora");
        ASSERT_NE(lora, nullptr);
        EXPECT_TRUE(lora->adjust);
        EXPECT_TRUE(lora->check);
    }

    TEST(ConfigSectionsTest, AnEnvelopeOfTheOtherKindIsRefused)
    {
        for (const SectionEntry* entry : allSections()) {
            SCOPED_TRACE(entry->key.toStdString());
            const meshtastic::Config config;
            const meshtastic::ModuleConfig module;
            // read takes any Message, so the compiler cannot catch a mix-up of the two kinds; the
            // entry has to detect it at run time.
            const Message& wrong = entry->envelope == SectionEntry::Envelope::config
                ? static_cast<const Message&>(module)
                : static_cast<const Message&>(config);
            EXPECT_THROW(entry->read(wrong), Error);
            // An envelope holding another variant reads as the empty section.
            const Message& empty = entry->envelope == SectionEntry::Envelope::config
                ? static_cast<const Message&>(config)
                : static_cast<const Message&>(module);
            // The reference value is an explicitly stored but blank section, against which an
            // envelope with no variant set is compared.
            const std::unique_ptr<Message> blank(
                google::protobuf::MessageFactory::generated_factory()
                    ->GetPrototype(entry->message)
                    ->New());
            EXPECT_EQ(entry->read(empty), entry->read(*envelopeOf(*entry, *blank)));
        }
    }

} // namespace
} // namespace korvane
