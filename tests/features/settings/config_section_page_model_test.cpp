#include "../../app/app_fixture.h"

#include "app/chat_providers.h"
#include "app/config_providers.h"
#include "core/proto/message_codec.h"
#include "core/proto/message_fields.h"
#include "data/settings/remote_pins.h"
#include "data/settings/section_fields.h"
#include "data/settings/settings_form.h"
#include "features/settings/extras/section_extras_model.h"
#include "features/settings/section/config_section_page_model.h"
#include "features/settings/section/config_section_spec.h"
#include "features/settings/section/radio_section_specs.h"

#include "support/fake_secure_store.h"
#include "support/zone_override.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/module_config.pb.h"

#include <QColor>
#include <QSignalSpy>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;
    using test::resultOf;

    constexpr quint32 pageOwnNum = 0x1234abcd;

    // A module section envelope with its variant `section` ("storeForward") set and empty.
    meshtastic::ModuleConfig moduleEnvelope(QStringView section)
    {
        meshtastic::ModuleConfig config;
        proto::mutableMessageField(config, section);
        return config;
    }

    // Sets the enum field `name` of `message` to `number`, also a number its enum does not list
    // (kept as unknown data, as a radio's newer schema would arrive).
    void setEnumNumber(google::protobuf::Message& message, const char* name, int number)
    {
        message.GetReflection()->SetEnumValue(
            &message, message.GetDescriptor()->FindFieldByName(name), number);
    }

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

        // A module row whose bytes do not decode.
        store(u"module.serial"_s, QByteArray("\xff\xff\xff"));
        auto serial = page(u"serialSpec"_s);
        EXPECT_TRUE(test::waitUntil([&] {
            return serial->messageText()
                == u"Ошибка чтения конфигурации: Сохранённые настройки «module.serial» повреждены"_s;
        }));
        EXPECT_EQ(serial->form(), nullptr);
        EXPECT_TRUE(serial->footerExtras()->rows().isEmpty());

        // A name no section description has.
        auto unknown = page(u"paxcounterSpec"_s);
        EXPECT_FALSE(unknown->isKnown());
        EXPECT_FALSE(unknown->isLoading());
        EXPECT_TRUE(unknown->messageText().isEmpty());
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

    // A page made without a section and given one afterwards (as the route's loader does) tells
    // its views that the form shows, also when the section's stored message is there at once.
    TEST_F(ConfigSectionPageModelTest, SectionGivenLaterAnnouncesTheForm)
    {
        standIn();
        prepare();
        store(u"config.lora"_s, proto::toBuffer(loraConfig(3)));
        // Another page keeps the stored section at hand.
        auto first = page(u"loraSpec"_s);
        ASSERT_TRUE(formShown(*first));

        auto later = page(QString());
        EXPECT_FALSE(later->showsForm());
        QList<bool> announced;
        QObject::connect(later.get(), &ConfigSectionPageModel::stateChanged, later.get(),
            [&] { announced << later->showsForm(); });
        later->setSection(u"loraSpec"_s);
        ASSERT_TRUE(formShown(*later));
        ASSERT_FALSE(announced.isEmpty());
        EXPECT_TRUE(announced.last());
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

    // The module footers that follow the form: the store-and-forward server note comes and goes
    // with the two switches, the colour sample follows every colour edit (a stored level above
    // 255 counting as 255), and the text tiles' slots stay put.
    TEST_F(ConfigSectionPageModelTest, ModuleFootersFollowTheForm)
    {
        standIn();
        prepare();
        store(u"module.storeForward"_s, proto::toBuffer(moduleEnvelope(u"storeForward")));
        meshtastic::ModuleConfig lighting = moduleEnvelope(u"ambientLighting");
        lighting.mutable_ambient_lighting()->set_red(300);
        lighting.mutable_ambient_lighting()->set_green(16);
        store(u"module.ambientLighting"_s, proto::toBuffer(lighting));
        store(u"module.externalNotification"_s,
            proto::toBuffer(moduleEnvelope(u"externalNotification")));
        store(u"module.cannedMessage"_s, proto::toBuffer(moduleEnvelope(u"cannedMessage")));

        auto storeForward = page(u"storeForwardSpec"_s);
        ASSERT_TRUE(formShown(*storeForward));
        SettingsForm* form = storeForward->form();
        SectionExtrasModel* footer = storeForward->footerExtras();
        EXPECT_TRUE(footer->rows().isEmpty());
        ASSERT_TRUE(form->set(u"isServer"_s, true));
        EXPECT_TRUE(footer->rows().isEmpty());
        ASSERT_TRUE(form->set(u"enabled"_s, true));
        ASSERT_EQ(footer->rows().size(), 1);
        EXPECT_EQ(footer->rows().first().kind, u"warning"_s);
        EXPECT_EQ(footer->rows().first().text,
            u"Серверы сохранения и пересылки требуют устройство ESP32 с PSRAM или Linux Native."_s);
        ASSERT_TRUE(form->set(u"isServer"_s, false));
        EXPECT_TRUE(footer->rows().isEmpty());

        auto ambient = page(u"ambientLightingSpec"_s);
        ASSERT_TRUE(formShown(*ambient));
        auto sample = [&] {
            const QList<SectionExtra>& rows = ambient->footerExtras()->rows();
            EXPECT_EQ(rows.size(), 1);
            if (rows.size() != 1)
                return QString();
            EXPECT_EQ(rows.first().kind, u"colorSample"_s);
            EXPECT_EQ(rows.first().text, u"Образец цвета"_s);
            return rows.first().data.value(u"color"_s).value<QColor>().name(QColor::HexArgb);
        };
        EXPECT_EQ(sample(), u"#ffff1000"_s);
        ASSERT_TRUE(ambient->form()->set(u"red"_s, 255));
        ASSERT_TRUE(ambient->form()->set(u"green"_s, 128));
        ASSERT_TRUE(ambient->form()->set(u"blue"_s, 0));
        EXPECT_EQ(sample(), u"#ffff8000"_s);
        EXPECT_TRUE(ambient->form()->isDirty());

        struct SlotCase {
            const char16_t* spec;
            const char16_t* nodeText;
        };
        const SlotCase slotCases[] = {
            { u"externalNotificationSpec", u"ringtone" },
            { u"cannedMessageSpec", u"cannedMessages" },
        };
        for (const SlotCase& c : slotCases) {
            SCOPED_TRACE(QString::fromUtf16(c.spec).toStdString());
            auto model = page(QString::fromUtf16(c.spec));
            ASSERT_TRUE(formShown(*model));
            const QList<SectionExtra>& rows = model->footerExtras()->rows();
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows.first().kind, u"nodeTextTile"_s);
            EXPECT_EQ(rows.first().data.value(u"nodeText"_s), QString::fromUtf16(c.nodeText));
        }
    }

    // The warnings that follow what the radio stored: the range test's on a primary channel
    // with a key under two bytes (nothing while no slot-0 row is stored), and TAK's on an own
    // node of any role but TAK and TAK tracker (nothing without the row).
    TEST_F(ConfigSectionPageModelTest, ModuleWarningsFollowTheStoredRows)
    {
        standIn();
        prepare();
        store(u"module.rangeTest"_s, proto::toBuffer(moduleEnvelope(u"rangeTest")));
        store(u"module.tak"_s, proto::toBuffer(moduleEnvelope(u"tak")));
        auto rangeTest = page(u"rangeTestSpec"_s);
        ASSERT_TRUE(formShown(*rangeTest));
        auto tak = page(u"takSpec"_s);
        ASSERT_TRUE(formShown(*tak));

        const QString encrypted = u"Range test requires an encrypted private channel. The primary "
                                  u"channel on this node is using a default or empty key."_s;
        auto slot = [](qint64 index, std::optional<QByteArray> psk) {
            return MeshChannel({ .index = index, .role = 1, .psk = std::move(psk) });
        };
        struct ChannelCase {
            const char* name;
            QList<MeshChannel> channels;
            bool warned;
        };
        const ChannelCase channelCases[] = {
            { "no slot 0", { slot(1, QByteArray(1, '\x01')) }, false },
            { "a one-byte key", { slot(0, QByteArray(1, '\x01')) }, true },
            { "a 32-byte key", { slot(0, QByteArray(32, 'k')) }, false },
            { "no key", { slot(0, std::nullopt) }, true },
            { "a 16-byte key", { slot(1, std::nullopt), slot(0, QByteArray(16, 'k')) }, false },
            { "no rows", {}, false },
        };
        for (const ChannelCase& c : channelCases) {
            SCOPED_TRACE(c.name);
            container->set(channelsProvider, AsyncValue<QList<MeshChannel>>::data(c.channels));
            const QList<SectionExtra> expected = c.warned
                ? QList<SectionExtra> { { .id = u"encryptedChannel"_s,
                    .kind = u"warning"_s,
                    .text = encrypted } }
                : QList<SectionExtra>();
            EXPECT_TRUE(
                test::waitUntil([&] { return rangeTest->footerExtras()->rows() == expected; }));
        }

        const QString role
            = u"These settings only apply when the device role is TAK or TAK Tracker."_s;
        EXPECT_TRUE(tak->footerExtras()->rows().isEmpty());
        struct RoleCase {
            std::optional<qint64> role;
            bool warned;
        };
        const RoleCase roleCases[] = {
            { 0, true },
            { 7, false },
            { 99, true },
            { 10, false },
            { std::nullopt, false },
        };
        for (const RoleCase& c : roleCases) {
            SCOPED_TRACE(c.role ? int(*c.role) : -1);
            container->set(ownNodeProvider,
                AsyncValue<std::optional<Node>>::data(c.role
                        ? std::optional<Node>(Node({ .num = pageOwnNum, .role = *c.role }))
                        : std::nullopt));
            EXPECT_TRUE(test::waitUntil([&] {
                const QList<SectionExtra>& rows = tak->footerExtras()->rows();
                return c.warned ? rows.size() == 1 && rows.first().text == role : rows.isEmpty();
            }));
        }
        // A note only: the form can still be saved.
        EXPECT_TRUE(tak->form()->set(u"team"_s, 3));
        EXPECT_TRUE(tak->form()->canSave());
    }

    // Below firmware 2.8 (an empty or unreadable version included) the traffic-management page
    // has the firmware warning and no fields, so nothing to save; from 2.8 the fields and no
    // warning.
    TEST_F(ConfigSectionPageModelTest, TrafficManagementFirmwareGate)
    {
        standIn();
        prepare();
        store(u"module.trafficManagement"_s, proto::toBuffer(moduleEnvelope(u"trafficManagement")));
        const QString warning = u"Настройки управления движением в этом приложении — по схеме "
                                u"прошивки 2.8. Обновите прошивку ноды."_s;
        struct GateCase {
            const char16_t* firmware;
            bool supported;
        };
        const GateCase gateCases[] = {
            { u"", false },
            { u"abc", false },
            { u"2.5.0", false },
            { u"2.7.99", false },
            { u"2.8", true },
            { u"2.8.0", true },
            { u"3.0.1.abc", true },
        };
        for (const GateCase& c : gateCases) {
            const QString firmware = QString::fromUtf16(c.firmware);
            SCOPED_TRACE(firmware.toStdString());
            container->set(ownDeviceProvider, AsyncValue<OwnDevice>::data({ firmware, {} }));
            auto model = page(u"trafficManagementSpec"_s);
            ASSERT_TRUE(formShown(*model));
            EXPECT_EQ(model->form()->fields().isEmpty(), !c.supported);
            EXPECT_FALSE(model->form()->isDirty());
            const QList<SectionExtra>& rows = model->footerExtras()->rows();
            if (c.supported) {
                EXPECT_TRUE(rows.isEmpty());
                EXPECT_NE(model->form()->field(u"on"_s), nullptr);
            } else {
                ASSERT_EQ(rows.size(), 1);
                EXPECT_EQ(rows.first().text, warning);
            }
        }
    }

    // The MQTT footer: the duty-cycle warning from the stored LoRa region only, the proxy card's
    // slot while the form has the module and the proxy switched on (told what the stored section
    // wants), and the channel note.
    TEST_F(ConfigSectionPageModelTest, MqttFooter)
    {
        standIn();
        prepare();
        meshtastic::ModuleConfig mqtt = moduleEnvelope(u"mqtt");
        mqtt.mutable_mqtt()->set_enabled(true);
        mqtt.mutable_mqtt()->set_address("127.0.0.1");
        store(u"module.mqtt"_s, proto::toBuffer(mqtt));
        store(u"config.lora"_s, proto::toBuffer(loraConfig(3)));
        auto model = page(u"mqttSpec"_s);
        ASSERT_TRUE(formShown(*model));
        SettingsForm* form = model->form();
        SectionExtrasModel* footer = model->footerExtras();
        const QString note = u"Для всей функциональности MQTT, кроме отчета карты, вы также должны "
                             u"настроить восходящую и нисходящую связь для каждого канала, который "
                             u"хотите мостить через MQTT."_s;
        // The region comes from its own read of the stored LoRa section, which may end after
        // the form's.
        EXPECT_TRUE(test::waitUntil([&] {
            return footer->kinds() == QStringList { u"warning"_s, u"note"_s };
        })) << footer->kinds().join(u',').toStdString();
        EXPECT_EQ(footer->rows().first().text,
            u"В вашем регионе действует режим работы 10%. Не рекомендуется использовать MQTT, если "
            u"у вас ограничен режим работы, так как дополнительный трафик быстро перегрузит вашу "
            u"сеть LoRa."_s);
        EXPECT_EQ(footer->rows().last().text, note);

        // The proxy switch in the form shows the card's slot at once; the stored section does
        // not want the proxy yet.
        ASSERT_TRUE(form->set(u"proxyToClientEnabled"_s, true));
        EXPECT_EQ(footer->kinds(), (QStringList { u"warning"_s, u"mqttProxyCard"_s, u"note"_s }));
        ASSERT_EQ(footer->rows().size(), 3);
        EXPECT_EQ(footer->rows().at(1).data.value(u"wanted"_s), false);
        ASSERT_TRUE(form->set(u"enabled"_s, false));
        EXPECT_EQ(footer->kinds(), (QStringList { u"warning"_s, u"note"_s }));
        ASSERT_TRUE(form->set(u"enabled"_s, true));

        // Stored with the proxy: the slot is told so.
        mqtt.mutable_mqtt()->set_proxy_to_client_enabled(true);
        store(u"module.mqtt"_s, proto::toBuffer(mqtt));
        EXPECT_TRUE(test::waitUntil([&] {
            return footer->rows().size() == 3
                && footer->rows().at(1).data.value(u"wanted"_s) == QVariant(true);
        }));

        // The region decides, whatever the form: US has no duty cycle, and neither has a LoRa
        // row that cannot be read.
        meshtastic::Config us = loraConfig(3);
        us.mutable_lora()->set_region(meshtastic::Config_LoRaConfig_RegionCode_US);
        store(u"config.lora"_s, proto::toBuffer(us));
        EXPECT_TRUE(test::waitUntil([&] {
            return footer->kinds() == QStringList { u"mqttProxyCard"_s, u"note"_s };
        }));
        store(u"config.lora"_s, proto::toBuffer(loraConfig(3)));
        EXPECT_TRUE(test::waitUntil([&] { return footer->rows().size() == 3; }));
        store(u"config.lora"_s, QByteArray("\xff\xff\xff"));
        EXPECT_TRUE(test::waitUntil([&] {
            return footer->kinds() == QStringList { u"mqttProxyCard"_s, u"note"_s };
        }));
    }

    // Numbers no option lists (a newer schema's, or a radio's own) stay what they were when the
    // section is saved with another field changed.
    TEST_F(ConfigSectionPageModelTest, UnlistedNumbersAreWrittenBackUnchanged)
    {
        prepare();
        FakeRadio radio;
        meshtastic::ModuleConfig tak = moduleEnvelope(u"tak");
        setEnumNumber(*tak.mutable_tak(), "team", 20);
        setEnumNumber(*tak.mutable_tak(), "role", 99);
        meshtastic::ModuleConfig serial = moduleEnvelope(u"serial");
        setEnumNumber(*serial.mutable_serial(), "mode", 99);
        setEnumNumber(*serial.mutable_serial(), "baud", 77);
        radio.node().moduleConfigs << tak << serial;
        connectToRadio(radio);

        struct UnlistedCase {
            const char16_t* spec;
            const char16_t* edited;
            QVariant value;
            QList<std::pair<const char16_t*, qint64>> kept;
        };
        const UnlistedCase unlistedCases[] = {
            { u"takSpec", u"team", 5, { { u"role", 99 } } },
            { u"serialSpec", u"echo", true, { { u"mode", 99 }, { u"baud", 77 } } },
        };
        for (const UnlistedCase& c : unlistedCases) {
            SCOPED_TRACE(QString::fromUtf16(c.spec).toStdString());
            auto model = page(QString::fromUtf16(c.spec));
            ASSERT_TRUE(formShown(*model));
            SettingsForm* form = model->form();
            for (const auto& [key, number] : c.kept)
                EXPECT_EQ(form->value(QString::fromUtf16(key)), QVariant(number));
            ASSERT_TRUE(form->set(QString::fromUtf16(c.edited), c.value));
            const qsizetype packetsBefore = radio.packets().size();
            ASSERT_TRUE(saved(*model));

            const QList<meshtastic::MeshPacket> packets = radio.packets();
            ASSERT_GT(packets.size(), packetsBefore);
            const auto admin = proto::fromBuffer<meshtastic::AdminMessage>(
                QByteArray::fromStdString(packets.at(packetsBefore).decoded().payload()));
            ASSERT_TRUE(admin.has_set_module_config());
            const google::protobuf::Message& sent
                = proto::messageField(admin.set_module_config(), model->spec()->section());
            for (const auto& [key, number] : c.kept)
                EXPECT_EQ(section_fields::read(sent, QStringView(key)), QVariant(number))
                    << QString::fromUtf16(key).toStdString();
            EXPECT_EQ(section_fields::read(sent, QString::fromUtf16(c.edited)), c.value);
        }
    }

} // namespace
} // namespace korvane
