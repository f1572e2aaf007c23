/*
 * Saves the owner form through UserSection::save and checks what reaches the fake radio, the own
 * node's row and the cached status settings. A save compares the form's values with the initial
 * ones and sends the status text first, then the owner, each only if it changed. The row is
 * updated once the owner is accepted, and the cached status once the text is. The result is true
 * when all was accepted, false on a refusal, and empty with an error text on a failure. The
 * fixture provides a known row and turns the received admin messages into short strings.
 */
#include "admin_fixture.h"

#include "core/proto/message_codec.h"
#include "data/database/nodes_table.h"
#include "data/settings/user_section.h"

#include "meshtastic/module_config.pb.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The owner form's save against the fake radio and the own node's row.
    class UserSectionSaveTest : public test::AdminFixture {
    protected:
        void SetUp() override
        {
            AdminFixture::SetUp();
            // The names equal those in initialValues(), so an unedited form matches the row. The
            // hardware model is there to show later that a save leaves the other columns alone.
            test::await(db->database().insert(NodesTable(),
                NodesCompanion::insert({ .num = qint64(ownNum),
                    .longName = u"Old name"_s,
                    .shortName = u"OLD"_s,
                    .hwModel = 9 })));
        }

        // Reads the row afresh on each call. The dereference relies on the row that SetUp()
        // inserted.
        Node ownRow() { return *test::await(db->node(ownNum)); }

        // The form as it stands before any edit. The tests pass it both as the starting point for
        // values and as the initial map, so only what they change counts as changed.
        static QVariantMap initialValues()
        {
            return { { u"longName"_s, u"Old name"_s }, { u"shortName"_s, u"OLD"_s },
                { u"isUnmessagable"_s, false }, { u"statusMessage"_s, u"idle"_s } };
        }

        // What the radio received from `from` on: "status:<text>" and
        // "owner:<long>/<short>/<flag>".
        QStringList sentSince(qsizetype from) const
        {
            // Callers pass the number of messages received before the save they look at; a number
            // equal to the current size gives an empty list.
            QStringList sent;
            const QList<meshtastic::AdminMessage> received = adminReceived();
            for (qsizetype i = from; i < received.size(); ++i) {
                const meshtastic::AdminMessage& m = received.at(i);
                if (m.has_set_module_config() && m.set_module_config().has_statusmessage()) {
                    sent << u"status:"_s
                            + QString::fromStdString(
                                m.set_module_config().statusmessage().node_status());
                } else if (m.has_set_owner()) {
                    const meshtastic::User& user = m.set_owner();
                    // An owner message may carry the editable names and flag, but not the
                    // identity, hardware model or key. As the check sits in this helper, it covers
                    // the owner messages of every test that calls it.
                    EXPECT_FALSE(user.has_id() || user.has_hw_model() || user.has_public_key());
                    sent << u"owner:%1/%2/%3"_s.arg(QString::fromStdString(user.long_name()),
                        QString::fromStdString(user.short_name()),
                        user.is_unmessagable() ? u"1"_s : u"0"_s);
                } else {
                    // Keeps an unexpected message in the list, so that it breaks the comparison
                    // instead of going unnoticed.
                    sent << u"other"_s;
                }
            }
            return sent;
        }
    };

    TEST_F(UserSectionSaveTest, WritesWhatChangedStatusFirstAndTheRowOnlyAfterTheOwner)
    {
        connectReady();
        // In changes, an invalid QVariant takes the key out of the form. The row's short name is
        // given for each case because it must stay as it was when no owner is sent.
        struct Case {
            const char* name;
            QVariantMap changes;
            QVariantMap initial;
            QStringList sent;
            QString rowShortName;
        };
        // Without a status key nothing is sent for the status, although the initial map holds one:
        // a form lacking the field is not a cleared text. With an empty initial map there is
        // nothing to compare with, so both messages go out even though no value was edited.
        const std::array cases {
            Case { "only the status", { { u"statusMessage"_s, u"На связи"_s } }, initialValues(),
                { u"status:На связи"_s }, u"OLD"_s },
            Case { "status and short name",
                { { u"statusMessage"_s, u"Ушёл"_s }, { u"shortName"_s, u"NEW"_s } },
                initialValues(), { u"status:Ушёл"_s, u"owner:Old name/NEW/0"_s }, u"NEW"_s },
            Case { "only the long name", { { u"longName"_s, u"Новое имя"_s } }, initialValues(),
                { u"owner:Новое имя/OLD/0"_s }, u"OLD"_s },
            Case { "the flag, without a status field",
                { { u"isUnmessagable"_s, true }, { u"statusMessage"_s, QVariant() } },
                initialValues(), { u"owner:Old name/OLD/1"_s }, u"OLD"_s },
            Case { "an empty initial map", {}, {}, { u"status:idle"_s, u"owner:Old name/OLD/0"_s },
                u"OLD"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The cases share one database, and an earlier one may have renamed the node. Without
            // this reset a short name of NEW would carry over into the next case.
            test::await(db->updateOwner(ownNum, u"Old name"_s, u"OLD"_s, false));
            QVariantMap values = initialValues();
            for (auto it = c.changes.cbegin(); it != c.changes.cend(); ++it) {
                if (it.value().isValid())
                    values.insert(it.key(), it.value());
                else
                    values.remove(it.key());
            }
            // The radio also keeps the messages of the earlier cases, so the count before the save
            // marks where this one begins.
            const qsizetype before = adminReceived().size();
            QString error;
            const std::optional<bool> saved
                = run(UserSection::save(settings(), *db, ownNum, values, c.initial), error);
            EXPECT_EQ(error, u"<no error>"_s);
            EXPECT_EQ(saved, true);
            EXPECT_EQ(sentSince(before), c.sent);
            const Node row = ownRow();
            EXPECT_EQ(row.shortName(), c.rowShortName);
            // The owner always comes last, so the last entry tells whether one was sent. Each case
            // sends at least one message, which last() needs.
            if (c.sent.last().startsWith(u"owner:"_s)) {
                EXPECT_EQ(row.longName(), values.value(u"longName"_s).toString());
                EXPECT_EQ(row.isUnmessagable(), values.value(u"isUnmessagable"_s).toBool());
            } else {
                EXPECT_EQ(row.longName(), u"Old name"_s);
            }
            EXPECT_EQ(row.hwModel(), 9);
        }
    }

    // Three saves run one after another on the same connection, and each must leave the row's
    // names untouched.
    TEST_F(UserSectionSaveTest, ARefusalStopsTheSaveAndLeavesTheRow)
    {
        connectReady();
        QVariantMap values = initialValues();
        values.insert(u"statusMessage"_s, u"На связи"_s);
        values.insert(u"longName"_s, u"Новое имя"_s);

        // The status message refused: no owner follows.
        radio.setPacketAnswer(test::FakeRadio::PacketAnswer::reject, 3);
        QString error;
        // A refusal is an ordinary result of false, unlike a failure, which gives no value and
        // fills in the error.
        EXPECT_EQ(
            run(UserSection::save(settings(), *db, ownNum, values, initialValues()), error), false);
        EXPECT_EQ(sentSince(0), QStringList { u"status:На связи"_s });

        // The owner refused: the row keeps its names.
        values.insert(u"statusMessage"_s, u"idle"_s);
        // With the status back at its initial text only the owner differs, so this time the
        // refusal meets the owner message. The list below starts at 1 to skip the refused status.
        EXPECT_EQ(
            run(UserSection::save(settings(), *db, ownNum, values, initialValues()), error), false);
        EXPECT_EQ(sentSince(1), QStringList { u"owner:Новое имя/OLD/0"_s });
        EXPECT_EQ(ownRow().longName(), u"Old name"_s);

        // A routing error reaches the caller as the writer's failure.
        radio.setPacketAnswer(test::FakeRadio::PacketAnswer::routingError, 6);
        // The same values as before, so again only the owner is due. The result is empty instead
        // of false, and the text has a prefix that marks it as coming from the node.
        EXPECT_EQ(run(UserSection::save(settings(), *db, ownNum, values, initialValues()), error),
            std::nullopt);
        EXPECT_TRUE(error.startsWith(u"Ошибка ноды: "_s)) << error.toStdString();
        EXPECT_EQ(ownRow().longName(), u"Old name"_s);
    }

    TEST_F(UserSectionSaveTest, AMissingKeyOrNoLinkSendsNothing)
    {
        QString error;
        // Runs before connectReady(), with every key present, so the missing link is the only
        // obstacle. The empty initial map makes both messages due.
        EXPECT_EQ(run(UserSection::save(settings(), *db, ownNum, initialValues(), {}), error),
            std::nullopt);
        EXPECT_EQ(error, u"Нет соединения с нодой"_s);

        connectReady();
        // The status key is not in this list because it is optional; these three are required for
        // every save.
        for (const QString& key : { u"longName"_s, u"shortName"_s, u"isUnmessagable"_s }) {
            SCOPED_TRACE(key.toStdString());
            QVariantMap values = initialValues();
            // The status is changed on purpose. It would go out first, so if the keys were checked
            // only when the owner is built, a status message would already have been sent.
            values.insert(u"statusMessage"_s, u"changed"_s);
            values.remove(key);
            EXPECT_EQ(
                run(UserSection::save(settings(), *db, ownNum, values, initialValues()), error),
                std::nullopt);
            EXPECT_EQ(error, u"в значениях формы нет ключа "_s + key);
        }
        // Checked once after the loop: a packet from any of the three rounds would show here.
        EXPECT_TRUE(radio.packets().isEmpty());
        EXPECT_EQ(ownRow().longName(), u"Old name"_s);
    }

    // The cached row has to follow the radio: it takes the new text after an accepted save and
    // stays as it is after a refused one.
    TEST_F(UserSectionSaveTest, AnAcknowledgedStatusTextGoesIntoTheCachedStatusRow)
    {
        connectReady();
        const QString rowKey = u"module.statusmessage"_s;
        QVariantMap values = initialValues();
        values.insert(u"statusMessage"_s, u"На связи"_s);
        QString error;

        // No cached row yet: one is made with the text.
        ASSERT_EQ(
            run(UserSection::save(settings(), *db, ownNum, values, initialValues()), error), true);
        // An absent row becomes an empty buffer here; the text comparison below is what proves
        // that a row was written.
        auto cached = proto::tryFromBuffer<meshtastic::ModuleConfig>(blob(rowKey).value_or(""));
        ASSERT_TRUE(cached.has_value());
        EXPECT_EQ(cached->statusmessage().node_status(), "На связи");

        // A cached row keeps what it holds beside the text: here a field of a newer schema
        // (field 5 of the status settings, varint 7), which must survive the rewrite.
        const QByteArray inner = QByteArray::fromHex("0a0469646c65") + QByteArray::fromHex("2807");
        // The length fits in one byte only below 128, as it is a varint. Here inner has 6 + 2 = 8
        // bytes; a much longer one would need a proper encoding.
        const QByteArray stored = QByteArray::fromHex("72") + char(inner.size()) + inner;
        test::await(db->storeConfigBlob(rowKey, stored));
        values.insert(u"statusMessage"_s, u"Ушёл"_s);
        ASSERT_EQ(
            run(UserSection::save(settings(), *db, ownNum, values, initialValues()), error), true);
        const QByteArray rewritten = blob(rowKey).value_or("");
        cached = proto::tryFromBuffer<meshtastic::ModuleConfig>(rewritten);
        ASSERT_TRUE(cached.has_value());
        EXPECT_EQ(QString::fromStdString(cached->statusmessage().node_status()), u"Ушёл"_s);
        // Looked up in the raw bytes because the generated class has no accessor for a field it
        // does not know.
        EXPECT_TRUE(rewritten.contains(QByteArray::fromHex("2807"))) << rewritten.toHex().data();

        // A refused text leaves the row as it was.
        radio.setPacketAnswer(test::FakeRadio::PacketAnswer::reject, 1);
        // Differs from the cached text, so a row rewritten despite the refusal would fail the
        // comparison of the bytes.
        values.insert(u"statusMessage"_s, u"Отказ"_s);
        EXPECT_EQ(
            run(UserSection::save(settings(), *db, ownNum, values, initialValues()), error), false);
        EXPECT_EQ(blob(rowKey), rewritten);
    }

} // namespace
} // namespace korvane
