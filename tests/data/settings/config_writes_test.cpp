/*
 * Saves sections through a fake radio and checks what each call leaves behind: its result or error
 * text, the packets the radio received and the row in config_blobs. Tests that expect packets
 * connect first, then script the radio's answers, then save. Received packets pile up during a
 * test, so the checks count from a remembered or known index. The last test needs no radio and
 * compares the request types with the variants' positions in the proto.
 */
#include "admin_fixture.h"

#include "data/settings/config_writes.h"
#include "data/settings/save_error.h"
#include "data/settings/secure_store_error.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;

    // Extends the shared fixture so that a save's set packet and the get request after it can be
    // answered differently, and so that received requests can be compared as short strings.
    class ConfigWritesTest : public test::AdminFixture {
    protected:
        // The radio answers the next admin packet with `first` and every later one with `later`.
        void answerFirstThen(FakeRadio::PacketAnswer first, int firstNumber,
            FakeRadio::PacketAnswer later, int laterNumber = 0)
        {
            radio.setPacketAnswer(first, firstNumber);
            // Without this, the handlers of earlier cases would pile up, each setting its own
            // answer on every packet. On the first call the connection is still empty and
            // disconnecting it does nothing.
            QObject::disconnect(m_scripting);
            // The switch relies on the radio having picked its answer for a packet before this
            // handler runs; otherwise the first packet would already get `later`.
            m_scripting = QObject::connect(&radio, &FakeRadio::messageReceived, &radio,
                [this, later, laterNumber](const FakeRadio::Received& received) {
                    // Messages without a packet leave the first answer in place.
                    if (received.message.has_packet())
                        radio.setPacketAnswer(later, laterNumber);
                });
        }

        // Builds the same content on each call, so a test can save one copy and compute the
        // expected row from another.
        static meshtastic::Config lora()
        {
            meshtastic::Config config;
            config.mutable_lora()->set_region(meshtastic::Config_LoRaConfig_RegionCode_RU);
            config.mutable_lora()->set_hop_limit(5);
            return config;
        }

        // The admin packets from `first` on: wantResponse ("+" or "-") and the request type.
        QStringList requestsFrom(qsizetype first) const
        {
            QStringList out;
            const QList<meshtastic::MeshPacket> packets = radio.packets();
            for (qsizetype i = first; i < packets.size(); ++i) {
                const auto message = proto::fromBuffer<meshtastic::AdminMessage>(
                    QByteArray::fromStdString(packets.at(i).decoded().payload()));
                const QString wants = packets.at(i).decoded().want_response() ? u"+"_s : u"-"_s;
                // Tests for presence, not for a nonzero value, because type 0 is a real request. A
                // get for type 5 that wants a response becomes "+config 5"; a set packet ends up
                // as "other".
                if (message.has_get_config_request())
                    out << wants + u"config "_s + QString::number(message.get_config_request());
                else if (message.has_get_module_config_request())
                    out << wants + u"module "_s
                            + QString::number(message.get_module_config_request());
                else
                    out << wants + u"other"_s;
            }
            return out;
        }

        QMetaObject::Connection m_scripting;
    };

    TEST_F(ConfigWritesTest, AcknowledgedSaveStoresTheRowThenAsksForTheAppliedValues)
    {
        // `result` has three outcomes: true for saved, false for a radio that declined, and no
        // value when the save ended in an error, whose text is then in `error`. `requests` leaves
        // out the set packet itself.
        struct Case {
            const char* name;
            FakeRadio::PacketAnswer set;
            int setNumber;
            FakeRadio::PacketAnswer get;
            std::optional<bool> result;
            const char16_t* error;
            bool stored;
            QStringList requests;
        };
        using PA = FakeRadio::PacketAnswer;
        // The first two cases differ only in the answer to the get request and expect the same
        // outcome: once the set is acknowledged, a failed get neither undoes the row nor surfaces
        // as an error.
        const std::array cases {
            Case { "acknowledged", PA::acknowledge, 0, PA::acknowledge, true, u"<no error>", true,
                { u"+config 5"_s } },
            Case { "the get request fails", PA::acknowledge, 0, PA::routingError, true,
                u"<no error>", true, { u"+config 5"_s } },
            Case { "not acknowledged", PA::reject, 1, PA::acknowledge, false, u"<no error>", false,
                {} },
            Case { "routing error", PA::routingError, 6, PA::acknowledge, std::nullopt,
                u"Ошибка ноды: NO_CHANNEL", false, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A row left by an earlier case would make a save that must store nothing look as if
            // it had stored one.
            test::await(db->database().execute(u"DELETE FROM config_blobs"_s));
            if (session.state() != RadioState::ready)
                connectReady();
            answerFirstThen(c.set, c.setNumber, c.get, 33);
            // The index that this case's set packet will take; requests are therefore read from
            // the one after it.
            const qsizetype first = radio.packets().size();

            QString error;
            EXPECT_EQ(run(saveConfig(settings(), *db, u"lora"_s, lora()), error), c.result);
            EXPECT_EQ(error, QString::fromUtf16(c.error));
            // The get request may reach the radio after the save has already returned, so its
            // arrival is waited for.
            ASSERT_TRUE(test::waitUntil(
                [&] { return requestsFrom(first + 1).size() == c.requests.size(); }));
            EXPECT_EQ(requestsFrom(first + 1), c.requests);
            EXPECT_EQ(blob(u"config.lora"_s),
                c.stored ? std::optional<QByteArray>(proto::toBuffer(lora())) : std::nullopt);
            if (c.stored) {
                EXPECT_EQ(rows(u"SELECT updated FROM config_blobs"_s),
                    QStringList { u"2025-05-01T14:05:09.000 +03:00"_s });
            }
        }
    }

    TEST_F(ConfigWritesTest, RadioThatTookTheSaveBeforeTheLinkDroppedCountsAsSaved)
    {
        connectReady();
        radio.setPacketAnswer(FakeRadio::PacketAnswer::queueStatusOnly);
        meshtastic::ModuleConfig mqtt;
        mqtt.mutable_mqtt()->set_enabled(true);
        mqtt.mutable_mqtt()->set_address("mqtt.example.org");

        bool result = false;
        // Started without waiting for its end, because the link has to be cut while the save is
        // still suspended.
        auto outcome = test::startTask(
            test::storeResult(saveModuleConfig(settings(), *db, u"mqtt"_s, mqtt), &result));
        // Marks the moment when the packet is out and its acknowledgement is outstanding. Cutting
        // the link earlier would test a different situation.
        ASSERT_TRUE(test::waitUntil([&] { return session.queue().awaitingCount() == 1; }));
        radio.closeConnections();
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(test::errorText(*outcome), u"<no error>"_s);
        EXPECT_TRUE(result);
        EXPECT_EQ(blob(u"module.mqtt"_s), proto::toBuffer(mqtt));
        // The get request found no link and failed quietly.
        EXPECT_EQ(radio.packets().size(), 1);

        // With the link back, a module save asks for its own section.
        connectReady();
        radio.setPacketAnswer(FakeRadio::PacketAnswer::acknowledge);
        QString error;
        EXPECT_EQ(run(saveModuleConfig(settings(), *db, u"mqtt"_s, mqtt), error), true);
        // The three packets are the set of the first save, the set of the second and its get
        // request. Counting from 1 skips the first.
        ASSERT_TRUE(test::waitUntil([&] { return radio.packets().size() == 3; }));
        EXPECT_EQ(requestsFrom(1), (QStringList { u"-other"_s, u"+module 0"_s }));
    }

    TEST_F(ConfigWritesTest, SecuritySectionKeepsItsPrivateKeyInTheVault)
    {
        meshtastic::Config security;
        security.mutable_security()->set_private_key(std::string(32, '\x07'));
        security.mutable_security()->set_public_key(std::string(32, '\x09'));
        security.mutable_security()->set_serial_enabled(true);
        // What the database row should hold: the same section without its private key.
        meshtastic::Config cached = security;
        cached.mutable_security()->clear_private_key();
        const QString entry = PrivateKeyVault::entryName(ownNum);

        // Without a vault nothing is sent at all.
        connectReady();
        QString error;
        EXPECT_EQ(run(saveConfig(settings(), *db, u"security"_s, security), error), std::nullopt);
        EXPECT_EQ(error, u"Хранилище ключей недоступно — настройки безопасности не сохранены"_s);
        EXPECT_TRUE(radio.packets().isEmpty());

        // A keychain that fails: the radio took the key, the cache is left as it was.
        store.failWith = SecureStoreError::Reason::Locked;
        EXPECT_EQ(run(saveConfig(settingsWithVault(), *db, u"security"_s, security), error),
            std::nullopt);
        EXPECT_TRUE(error.startsWith(u"Не удалось сохранить закрытый ключ ноды: "_s))
            << error.toStdString();
        EXPECT_EQ(blob(u"config.security"_s), std::nullopt);
        // The one packet shows that the set went out before the vault was written, so the error
        // comes after the radio already has the key.
        EXPECT_EQ(radio.packets().size(), 1);

        store.failWith.reset();
        EXPECT_EQ(run(saveConfig(settingsWithVault(), *db, u"security"_s, security), error), true);
        EXPECT_EQ(error, u"<no error>"_s);
        EXPECT_EQ(store.entries.value(entry), QByteArray(32, '\x07'));
        EXPECT_EQ(blob(u"config.security"_s), proto::toBuffer(cached));
        // The radio itself gets the whole section.
        const auto written = adminReceived().at(1);
        EXPECT_EQ(written.set_config().security().private_key(), std::string(32, '\x07'));
        ASSERT_TRUE(test::waitUntil([&] { return radio.packets().size() == 3; }));
        EXPECT_EQ(requestsFrom(1), (QStringList { u"-other"_s, u"+config 7"_s }));

        // Stored directly, a security section never carries its private key either.
        test::runTask(storeConfig(*db, u"security"_s, security));
        EXPECT_EQ(blob(u"config.security"_s), proto::toBuffer(cached));
    }

    TEST_F(ConfigWritesTest, StoreConfigReplacesTheRowOfItsKey)
    {
        meshtastic::Config first = lora();
        meshtastic::Config second = lora();
        second.mutable_lora()->set_hop_limit(3);
        EXPECT_EQ(
            test::errorText(test::runTask(storeConfig(*db, u"lora"_s, first))), u"<no error>"_s);
        // Moves the fixture's clock so that the timestamp tells which write the row came from:
        // 14:05:09 for the first, 14:06:09 for the second.
        clock.advance(std::chrono::minutes(1));
        EXPECT_EQ(
            test::errorText(test::runTask(storeConfig(*db, u"lora"_s, second))), u"<no error>"_s);
        // The query has no filter, so a second row would show up as a second string.
        EXPECT_EQ(rows(u"SELECT key || ' ' || updated FROM config_blobs"_s),
            QStringList { u"config.lora 2025-05-01T14:06:09.000 +03:00"_s });
        EXPECT_EQ(blob(u"config.lora"_s), proto::toBuffer(second));
    }

    // Sets the oneof member at `position` of `message` to its empty message.
    template <class M> M withMember(int position)
    {
        M message;
        const auto* oneof = M::descriptor()->FindOneofByName("payload_variant");
        // Asking for the mutable member selects it in the oneof even though the message stays
        // empty. `position` is the index within the oneof, not the field number: 5 selects lora in
        // Config.
        message.GetReflection()->MutableMessage(&message, oneof->field(position));
        return message;
    }

    TEST(ConfigTypesTest, RequestTypeNumbersFollowTheVariantPositions)
    {
        const auto* configOneof
            = meshtastic::Config::descriptor()->FindOneofByName("payload_variant");
        // Pins the number of variants, so one added to the proto stops the test until its request
        // type has been looked at.
        ASSERT_EQ(configOneof->field_count(), 10);
        for (int position = 0; position < configOneof->field_count(); ++position) {
            SCOPED_TRACE(configOneof->field(position)->name());
            const auto type = configTypeOf(withMember<meshtastic::Config>(position));
            ASSERT_TRUE(type);
            EXPECT_EQ(int(*type), position);
        }
        EXPECT_EQ(configTypeOf(meshtastic::Config()), std::nullopt);
        // The loop compares bare numbers; this ties one of them to the named enum value, so
        // position 5 has to mean lora on both sides.
        EXPECT_EQ(configTypeOf(withMember<meshtastic::Config>(5)),
            meshtastic::AdminMessage_ConfigType_LORA_CONFIG);

        const auto* moduleOneof
            = meshtastic::ModuleConfig::descriptor()->FindOneofByName("payload_variant");
        ASSERT_EQ(moduleOneof->field_count(), 17);
        for (int position = 0; position < moduleOneof->field_count(); ++position) {
            SCOPED_TRACE(moduleOneof->field(position)->name());
            const auto type = moduleTypeOf(withMember<meshtastic::ModuleConfig>(position));
            ASSERT_TRUE(type);
            EXPECT_EQ(int(*type), position);
        }
        EXPECT_EQ(moduleTypeOf(meshtastic::ModuleConfig()), std::nullopt);
        // With 17 variants the last position is 16, so the check by name covers the far end of the
        // range, where a shift caused by an inserted variant would show.
        EXPECT_EQ(moduleTypeOf(withMember<meshtastic::ModuleConfig>(16)),
            meshtastic::AdminMessage_ModuleConfigType_MESHBEACON_CONFIG);
    }

} // namespace
} // namespace korvane
