#include "../../app/app_fixture.h"

#include "app/chat_providers.h"
#include "app/config_providers.h"
#include "core/proto/message_codec.h"
#include "data/settings/remote_pins.h"
#include "data/settings/settings_form.h"
#include "features/settings/config_section_page_model.h"
#include "features/settings/config_section_spec.h"
#include "features/settings/radio_section_specs.h"
#include "features/settings/section_extras_model.h"

#include "support/fake_secure_store.h"
#include "support/zone_override.h"

#include "meshtastic/admin.pb.h"

#include <QSignalSpy>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;
    using test::resultOf;

    constexpr quint32 pageOwnNum = 0x1234abcd;

    meshtastic::Config loraConfig(int hopLimit, int txPower = 20)
    {
        meshtastic::Config config;
        auto* lora = config.mutable_lora();
        lora->set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
        lora->set_use_preset(true);
        lora->set_hop_limit(hopLimit);
        lora->set_tx_power(txPower);
        return config;
    }

    class ConfigSectionPageModelTest : public test::AppFixture {
    protected:
        ConfigSectionPageModelTest()
        {
            realWriter = true;
            makeContainer();
        }

        void prepare() { ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished); }

        // The own radio as far as the page asks, without a radio: its number, its device record,
        // no own-node row, no channels. Tests set these providers later to change them.
        void standIn(OwnDevice device = { u"2.5.0"_s, std::nullopt })
        {
            container->overrideValue(sessionOwnNumProvider, std::optional<quint32>(pageOwnNum));
            container->overrideValue(
                ownDeviceProvider, AsyncValue<OwnDevice>::data(std::move(device)));
            container->overrideValue(
                ownNodeProvider, AsyncValue<std::optional<Node>>::data(std::nullopt));
            container->overrideValue(channelsProvider, AsyncValue<QList<MeshChannel>>::data({}));
        }

        void store(const QString& key, const QByteArray& bytes)
        {
            resultOf(database()->storeConfigBlob(key, bytes));
        }
        std::optional<meshtastic::Config> storedConfig(const QString& key)
        {
            const std::optional<ConfigBlob> blob = resultOf(database()->configBlob(key));
            if (!blob)
                return std::nullopt;
            return proto::tryFromBuffer<meshtastic::Config>(blob->data());
        }

        std::unique_ptr<ConfigSectionPageModel> page(const QString& spec)
        {
            return std::make_unique<ConfigSectionPageModel>(*container, spec);
        }
        static bool formShown(ConfigSectionPageModel& model)
        {
            return test::waitUntil([&] { return model.showsForm() && model.form(); });
        }

        // Waits for the save to end and tells its outcome.
        static bool saved(ConfigSectionPageModel& model)
        {
            QSignalSpy finished(&model, &ConfigSectionPageModel::saveFinished);
            model.save();
            EXPECT_TRUE(finished.count() == 1 || finished.wait(10000));
            return !finished.isEmpty() && finished.first().first().toBool();
        }

        // Lets queued work run for a while.
        static void settle()
        {
            test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
        }

        int nodeDbRequests(const FakeRadio& radio) const
        {
            return int(radio.wantConfigIds().count(69421));
        }
    };

    // Why there is no form: no own number (even with the section stored from an earlier
    // connection), a row that cannot be read, a section the radio never sent.
    TEST_F(ConfigSectionPageModelTest, TextsInsteadOfTheForm)
    {
        prepare();
        store(u"config.lora"_s, proto::toBuffer(loraConfig(3)));
        auto disconnected = page(u"loraSpec"_s);
        EXPECT_TRUE(disconnected->isKnown());
        EXPECT_EQ(disconnected->title(), u"Настройка LoRa"_s);
        EXPECT_TRUE(test::waitUntil(
            [&] { return disconnected->messageText() == u"Подключитесь к своей ноде"_s; }));
        EXPECT_FALSE(disconnected->isLoading());
        EXPECT_EQ(disconnected->form(), nullptr);

        FakeRadio radio;
        connectToRadio(radio);
        EXPECT_TRUE(formShown(*disconnected));
        EXPECT_TRUE(disconnected->messageText().isEmpty());

        store(u"config.power"_s, QByteArray("\xff\xff\xff"));
        struct TextCase {
            const char16_t* spec;
            const char16_t* text;
        };
        const TextCase textCases[] = {
            { u"positionSpec", u"Нода ещё не прислала эти настройки" },
            { u"powerSpec",
                u"Ошибка чтения конфигурации: Сохранённые настройки «config.power» повреждены" },
        };
        for (const TextCase& c : textCases) {
            SCOPED_TRACE(QString::fromUtf16(c.spec).toStdString());
            auto model = page(QString::fromUtf16(c.spec));
            EXPECT_TRUE(test::waitUntil(
                [&] { return model->messageText() == QString::fromUtf16(c.text); }));
            EXPECT_EQ(model->form(), nullptr);
            EXPECT_FALSE(model->isLoading());
        }

        // A module section has no editor here yet.
        auto module = page(u"mqttSpec"_s);
        EXPECT_FALSE(module->isKnown());
        EXPECT_FALSE(module->isLoading());
        EXPECT_TRUE(module->messageText().isEmpty());
    }

    // A keychain that cannot be read shows its error, never a security form without the key.
    TEST_F(ConfigSectionPageModelTest, UnreadableKeychainShowsItsError)
    {
        standIn();
        prepare();
        platform.secureStore->failWith = SecureStoreError::Reason::Locked;
        meshtastic::Config security;
        security.mutable_security()->set_public_key(std::string(32, 'p'));
        store(u"config.security"_s, proto::toBuffer(security));
        auto model = page(u"securitySpec"_s);
        EXPECT_TRUE(test::waitUntil([&] {
            return model->messageText()
                == u"Ошибка чтения конфигурации: Не удалось прочитать закрытый ключ ноды: "
                   u"Защищённое хранилище заблокировано"_s;
        }));
        settle();
        EXPECT_EQ(model->form(), nullptr);
        EXPECT_FALSE(model->showsForm());
    }

    // The spinner stays until both the section and the device record are there; the fields are
    // those of the first complete build, while a save gets the latest capabilities.
    TEST_F(ConfigSectionPageModelTest, FormIsMadeOnceWithTheFirstCapabilities)
    {
        standIn();
        container->overrideValue(ownDeviceProvider, AsyncValue<OwnDevice>::loading());
        prepare();
        store(u"config.lora"_s, proto::toBuffer(loraConfig(3)));
        auto model = page(u"loraSpec"_s);
        settle();
        EXPECT_TRUE(model->isLoading());
        EXPECT_TRUE(model->messageText().isEmpty());
        EXPECT_EQ(model->form(), nullptr);

        container->set(
            ownDeviceProvider, AsyncValue<OwnDevice>::data({ u"2.5.0"_s, std::nullopt }));
        ASSERT_TRUE(formShown(*model));
        EXPECT_FALSE(model->isLoading());
        SettingsForm* form = model->form();
        EXPECT_EQ(model->caps(),
            (DeviceCaps { .firmware = u"2.5.0"_s, .primaryPublic = true, .xeddsa = std::nullopt }));
        EXPECT_EQ(form->field(u"paFanDisabled"_s), nullptr);
        const qsizetype fieldCount = form->fields().size();

        // A late own-node row of a board with a fan, and a private primary channel.
        container->set(ownNodeProvider,
            AsyncValue<std::optional<Node>>::data(
                Node({ .num = pageOwnNum, .hwModel = 45, .role = 2 })));
        container->set(channelsProvider,
            AsyncValue<QList<MeshChannel>>::data(
                { MeshChannel({ .index = 0, .role = 1, .psk = QByteArray(16, 'k') }) }));
        EXPECT_TRUE(test::waitUntil([&] { return model->caps().hwModel == 45; }));
        EXPECT_EQ(model->caps().role, 2);
        EXPECT_FALSE(model->caps().primaryPublic);
        EXPECT_EQ(model->form(), form);
        EXPECT_EQ(form->fields().size(), fieldCount);
        EXPECT_EQ(form->field(u"paFanDisabled"_s), nullptr);
    }

    // Another section given to the same page drops the form and makes that section's.
    TEST_F(ConfigSectionPageModelTest, AnotherSectionStartsAgain)
    {
        standIn();
        prepare();
        store(u"config.lora"_s, proto::toBuffer(loraConfig(3)));
        store(u"config.device"_s, proto::toBuffer(meshtastic::Config()));
        auto model = page(u"loraSpec"_s);
        ASSERT_TRUE(formShown(*model));
        const QPointer<SettingsForm> lora = model->form();
        QSignalSpy formChanged(model.get(), &ConfigSectionPageModel::formChanged);
        model->setSection(u"deviceSpec"_s);
        EXPECT_EQ(model->title(), u"Настройка устройства"_s);
        ASSERT_TRUE(formShown(*model));
        EXPECT_NE(model->form(), lora.data());
        EXPECT_NE(model->form()->field(u"role"_s), nullptr);
        EXPECT_GE(formChanged.count(), 2);
        EXPECT_TRUE(test::waitUntil([&] { return lora.isNull(); }));
        EXPECT_EQ(model->footerExtras()->kinds(), QStringList { u"phoneTimeZone"_s });
    }

    // A newer stored section is loaded only into a clean form that is not saving.
    TEST_F(ConfigSectionPageModelTest, ReportsReachOnlyACleanForm)
    {
        standIn();
        prepare();
        store(u"config.lora"_s, proto::toBuffer(loraConfig(3)));
        auto model = page(u"loraSpec"_s);
        ASSERT_TRUE(formShown(*model));
        SettingsForm* form = model->form();

        // Clean: the report is taken.
        store(u"config.lora"_s, proto::toBuffer(loraConfig(4)));
        EXPECT_TRUE(test::waitUntil([&] { return form->value(u"hopLimit"_s) == qint64(4); }));
        EXPECT_FALSE(form->isDirty());

        // Edited: nothing changes, neither the edit nor the other fields.
        ASSERT_TRUE(form->set(u"txPower"_s, 27));
        store(u"config.lora"_s, proto::toBuffer(loraConfig(5)));
        settle();
        EXPECT_EQ(form->value(u"hopLimit"_s), qint64(4));
        EXPECT_EQ(form->value(u"txPower"_s), qint64(27));
        EXPECT_TRUE(form->isDirty());

        // Reverted: the next report is loaded.
        ASSERT_TRUE(form->set(u"txPower"_s, 20));
        EXPECT_FALSE(form->isDirty());
        store(u"config.lora"_s, proto::toBuffer(loraConfig(6)));
        EXPECT_TRUE(test::waitUntil([&] { return form->value(u"hopLimit"_s) == qint64(6); }));
        EXPECT_EQ(model->form(), form);

        // A page that went before its reload ran is left alone.
        store(u"config.lora"_s, proto::toBuffer(loraConfig(7)));
        model.reset();
        settle();
    }

    // Saving against the fake radio: the set-config packet, the cache row, the node database
    // asked for again after a LoRa save only, and the outcome in the form (no toast).
    TEST_F(ConfigSectionPageModelTest, SaveFlowAgainstTheRadio)
    {
        prepare();
        FakeRadio radio;
        connectToRadio(radio);

        struct SaveCase {
            const char* name;
            const char16_t* spec;
            FakeRadio::PacketAnswer answer;
            int number;
            bool saved;
            const char16_t* error;
            int nodeDbRequests;
        };
        using PA = FakeRadio::PacketAnswer;
        const SaveCase saveCases[] = {
            { "LoRa acknowledged", u"loraSpec", PA::acknowledge, 0, true, u"", 1 },
            { "LoRa not acknowledged", u"loraSpec", PA::reject, 1, false,
                u"Нода не подтвердила сохранение", 0 },
            { "LoRa routing error", u"loraSpec", PA::routingError, 33, false,
                u"Ошибка ноды: NOT_AUTHORIZED", 0 },
            { "device acknowledged", u"deviceSpec", PA::acknowledge, 0, true, u"", 0 },
        };
        int txPower = 10;
        for (const SaveCase& c : saveCases) {
            SCOPED_TRACE(c.name);
            radio.setPacketAnswer(c.answer, c.number);
            auto model = page(QString::fromUtf16(c.spec));
            ASSERT_TRUE(formShown(*model));
            SettingsForm* form = model->form();
            const bool lora = model->spec()->section() == u"lora"_s;
            const QString key = lora ? u"txPower"_s : u"nodeInfoBroadcastSecs"_s;
            const qint64 value = lora ? ++txPower : 3600 + ++txPower;
            ASSERT_TRUE(form->set(key, value));
            const qsizetype packetsBefore = radio.packets().size();
            const int requestsBefore = nodeDbRequests(radio);

            EXPECT_EQ(saved(*model), c.saved);
            EXPECT_EQ(form->saveErrorText(), QString::fromUtf16(c.error));
            EXPECT_EQ(form->isDirty(), !c.saved);
            EXPECT_FALSE(form->isSaving());

            // The set-config packet went out in every case.
            const QList<meshtastic::MeshPacket> packets = radio.packets();
            ASSERT_GT(packets.size(), packetsBefore);
            const auto admin = proto::fromBuffer<meshtastic::AdminMessage>(
                QByteArray::fromStdString(packets.at(packetsBefore).decoded().payload()));
            ASSERT_TRUE(admin.has_set_config());
            const std::optional<meshtastic::Config> cached
                = storedConfig(u"config."_s + model->spec()->section());
            ASSERT_TRUE(cached);
            if (lora) {
                EXPECT_EQ(admin.set_config().lora().tx_power(), value);
                EXPECT_EQ(cached->lora().tx_power() == value, c.saved);
            } else {
                EXPECT_EQ(admin.set_config().device().node_info_broadcast_secs(), value);
                EXPECT_EQ(cached->device().node_info_broadcast_secs() == value, c.saved);
            }
            if (c.nodeDbRequests > 0) {
                EXPECT_TRUE(test::waitUntil(
                    [&] { return nodeDbRequests(radio) == requestsBefore + c.nodeDbRequests; }));
            } else {
                settle();
                EXPECT_EQ(nodeDbRequests(radio), requestsBefore);
            }
        }
    }

    // What the radio reports while the user edits changes nothing on screen; after the save, the
    // next report is loaded.
    TEST_F(ConfigSectionPageModelTest, RadioReportDuringAnEdit)
    {
        prepare();
        FakeRadio radio;
        connectToRadio(radio);
        auto model = page(u"loraSpec"_s);
        ASSERT_TRUE(formShown(*model));
        SettingsForm* form = model->form();
        const qint64 hops = form->value(u"hopLimit"_s).toLongLong();
        ASSERT_TRUE(form->set(u"txPower"_s, 21));

        auto report = [&](int hopLimit, int tx) {
            meshtastic::FromRadio message;
            *message.mutable_config() = loraConfig(hopLimit, tx);
            message.mutable_config()->mutable_lora()->set_region(
                meshtastic::Config_LoRaConfig_RegionCode_EU_868);
            radio.send(message);
        };
        report(int(hops) + 1, 5);
        EXPECT_TRUE(test::waitUntil([&] {
            const auto cached = storedConfig(u"config.lora"_s);
            return cached && cached->lora().hop_limit() == hops + 1;
        }));
        settle();
        EXPECT_EQ(form->value(u"hopLimit"_s), hops);
        EXPECT_EQ(form->value(u"txPower"_s), qint64(21));

        EXPECT_TRUE(saved(*model));
        EXPECT_FALSE(form->isDirty());
        report(6, 9);
        EXPECT_TRUE(test::waitUntil([&] {
            return form->value(u"hopLimit"_s) == qint64(6)
                && form->value(u"txPower"_s) == qint64(9);
        }));
        EXPECT_FALSE(form->isDirty());
    }

    // A page closed while its save runs is left alone when the radio answers; the save itself
    // ends as it would have, the node database asked for again included.
    TEST_F(ConfigSectionPageModelTest, PageGoneDuringASave)
    {
        prepare();
        FakeRadio radio;
        connectToRadio(radio);
        auto model = page(u"loraSpec"_s);
        ASSERT_TRUE(formShown(*model));
        ASSERT_TRUE(model->form()->set(u"txPower"_s, 23));
        const int requests = nodeDbRequests(radio);
        model->save();
        ASSERT_TRUE(model->form()->isSaving());
        model.reset();
        EXPECT_TRUE(test::waitUntil([&] {
            const auto cached = storedConfig(u"config.lora"_s);
            return cached && cached->lora().tx_power() == 23;
        }));
        EXPECT_TRUE(test::waitUntil([&] { return nodeDbRequests(radio) == requests + 1; }));
    }

    // The extras of the device sections follow the form and what the radio reported.
    TEST_F(ConfigSectionPageModelTest, ExtrasFollowTheFormAndTheRadio)
    {
        meshtastic::DeviceMetadata bare;
        standIn({ u"2.5.0"_s, bare });
        prepare();
        meshtastic::Config position;
        position.mutable_position()->set_gps_mode(
            meshtastic::Config_PositionConfig_GpsMode_ENABLED);
        store(u"config.position"_s, proto::toBuffer(position));
        meshtastic::Config network;
        network.mutable_network()->set_ntp_server("pool.ntp.org");
        store(u"config.network"_s, proto::toBuffer(network));
        store(u"config.security"_s, proto::toBuffer(meshtastic::Config()));
        store(u"config.device"_s, proto::toBuffer(meshtastic::Config()));

        // The fixed position tile follows the GPS mode at once.
        auto positionPage = page(u"positionSpec"_s);
        ASSERT_TRUE(formShown(*positionPage));
        SectionExtrasModel* gps = positionPage->groupExtras(u"Устройство GPS"_s);
        ASSERT_NE(gps, nullptr);
        EXPECT_TRUE(positionPage->groupExtrasMap().contains(u"Устройство GPS"_s));
        EXPECT_EQ(gps->kinds(), QStringList());
        ASSERT_TRUE(positionPage->form()->set(u"gpsMode"_s, 0));
        EXPECT_EQ(gps->kinds(), QStringList { u"fixedPositionTile"_s });
        ASSERT_TRUE(positionPage->form()->set(u"gpsMode"_s, 1));
        EXPECT_EQ(gps->kinds(), QStringList());

        // A radio that reported neither Wi-Fi nor Ethernet.
        auto networkPage = page(u"networkSpec"_s);
        ASSERT_TRUE(formShown(*networkPage));
        ASSERT_EQ(networkPage->footerExtras()->rows().size(), 1);
        EXPECT_EQ(networkPage->footerExtras()->rows().first().text,
            u"У этой ноды нет ни Wi-Fi, ни Ethernet."_s);
        meshtastic::DeviceMetadata wifi;
        wifi.set_has_wifi(true);
        container->set(ownDeviceProvider, AsyncValue<OwnDevice>::data({ u"2.5.0"_s, wifi }));
        EXPECT_TRUE(test::waitUntil([&] { return networkPage->footerExtras()->rows().isEmpty(); }));

        // Metadata known: no signature warning; the admin-key warning goes once a key is typed.
        auto securityPage = page(u"securitySpec"_s);
        ASSERT_TRUE(formShown(*securityPage));
        SectionExtrasModel* footer = securityPage->footerExtras();
        EXPECT_EQ(footer->kinds(),
            (QStringList { u"securityKeyTiles"_s, u"keyBackupCard"_s, u"warning"_s }));
        EXPECT_EQ(footer->rows().last().text,
            u"An admin key must be set before enabling managed mode."_s);
        ASSERT_TRUE(securityPage->form()->set(
            u"adminKey0"_s, QString::fromLatin1(QByteArray(32, 'a').toBase64())));
        EXPECT_EQ(footer->kinds(), (QStringList { u"securityKeyTiles"_s, u"keyBackupCard"_s }));
        container->set(
            ownDeviceProvider, AsyncValue<OwnDevice>::data({ u"2.5.0"_s, std::nullopt }));
        EXPECT_TRUE(test::waitUntil([&] { return footer->rows().size() == 3; }));
        EXPECT_EQ(footer->rows().first().text,
            u"This device has not reported whether it supports packet signature verification. "
            u"Update its firmware to configure this setting."_s);

        // The phone's time zone goes into the form only; nothing is sent.
        test::ZoneOverride moscow("Europe/Moscow");
        auto devicePage = page(u"deviceSpec"_s);
        ASSERT_TRUE(formShown(*devicePage));
        EXPECT_EQ(devicePage->footerExtras()->kinds(), QStringList { u"phoneTimeZone"_s });
        devicePage->act(QString::fromUtf16(RadioSectionSpecs::phoneTimeZoneAction));
        EXPECT_EQ(devicePage->form()->value(u"tzdef"_s), u"<+03>-3"_s);
        EXPECT_TRUE(devicePage->form()->isDirty());
    }

} // namespace
} // namespace korvane
