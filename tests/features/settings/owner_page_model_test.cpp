#include "../../app/app_fixture.h"

#include "app/config_providers.h"
#include "core/common/error.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/settings/field_spec.h"
#include "data/settings/settings_form.h"
#include "features/settings/owner_keys/user_config_page_model.h"

#include "meshtastic/mesh.pb.h"
#include "meshtastic/module_config.pb.h"

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr quint32 ownerPageNum = 0x1234abcd;

    Node ownerPageNode(const QString& longName, qint64 hwModel = 9)
    {
        return Node(Node::Fields { .num = qint64(ownerPageNum),
            .longName = longName,
            .shortName = u"ALF"_s,
            .hwModel = hwModel });
    }

    std::optional<meshtastic::ModuleConfig> ownerPageStatus(const char* text)
    {
        meshtastic::ModuleConfig config;
        config.mutable_statusmessage()->set_node_status(text);
        return config;
    }

    // The owner page's model against stood-in providers: the session's own number, the own row,
    // the firmware record, the cached status module and the link.
    class OwnerPageModelTest : public test::AppFixture {
    protected:
        OwnerPageModelTest()
        {
            realWriter = true;
            makeContainer();
            EXPECT_TRUE(test::runTask(prepareNodeDb(*container)).finished);
            container->overrideValue(sessionOwnNumProvider, std::optional<quint32>());
            container->overrideValue(
                ownNodeProvider, AsyncValue<std::optional<Node>>::data(std::nullopt));
            container->overrideValue(ownDeviceProvider, AsyncValue<OwnDevice>::loading());
            container->overrideValue(canSendProvider, false);
        }

        // The own radio as far as the page asks: its number, its row named "Alpha", firmware
        // `firmware`, the cached status module holding `status` (none: no module cached) and a
        // link that can send.
        void standIn(const QString& firmware = u"2.5.0"_s,
            std::optional<meshtastic::ModuleConfig> status = std::nullopt)
        {
            container->set(sessionOwnNumProvider, std::optional<quint32>(ownerPageNum));
            setNode(ownerPageNode(u"Alpha"_s));
            container->set(ownDeviceProvider,
                AsyncValue<OwnDevice>::data(OwnDevice { firmware, std::nullopt }));
            container->set(canSendProvider, true);
            if (status)
                test::resultOf(database()->storeConfigBlob(
                    u"module.statusmessage"_s, proto::toBuffer(*status)));
            else
                test::resultOf(database()->clearDeviceConfig());
            // The cached module as the page will read it.
            const auto& cached = moduleConfigProvider(u"statusmessage"_s);
            ASSERT_TRUE(test::waitUntil([&] {
                const auto& value = container->read(cached);
                if (value.isLoading() || !value.hasValue()
                    || value.value().has_value() != status.has_value())
                    return false;
                return !status || proto::toBuffer(*value.value()) == proto::toBuffer(*status);
            }));
        }
        void setNode(std::optional<Node> node)
        {
            container->set(ownNodeProvider, AsyncValue<std::optional<Node>>::data(std::move(node)));
        }

        static bool formShown(UserConfigPageModel& page)
        {
            return test::waitUntil([&] { return page.showsForm(); });
        }
        static const FieldSpec* field(UserConfigPageModel& page, const QString& key)
        {
            return page.form() ? page.form()->field(key) : nullptr;
        }
    };

    TEST_F(OwnerPageModelTest, PanelsComeInTheirOrder)
    {
        const auto failed = [](const char* text) {
            return std::make_exception_ptr(Error(QString::fromUtf8(text)));
        };
        struct Case {
            const char* name;
            std::function<void(ProviderContainer&)> set;
            QString message;
            bool loading;
        };
        const std::array cases {
            Case { "no own number",
                [](ProviderContainer& c) {
                    c.set(sessionOwnNumProvider, std::optional<quint32>());
                },
                u"Подключитесь к своей ноде"_s, false },
            Case { "the row failed",
                [&](ProviderContainer& c) {
                    c.set(
                        ownNodeProvider, AsyncValue<std::optional<Node>>::failure(failed("диск")));
                },
                u"Ошибка чтения своей ноды: диск"_s, false },
            Case { "the firmware record failed",
                [&](ProviderContainer& c) {
                    c.set(ownDeviceProvider, AsyncValue<OwnDevice>::failure(failed("нет")));
                },
                u"Ошибка чтения данных прошивки: нет"_s, false },
            Case { "no row after loading",
                [](ProviderContainer& c) {
                    c.set(ownNodeProvider, AsyncValue<std::optional<Node>>::data(std::nullopt));
                },
                u"Своя нода !1234abcd ещё не загружена"_s, false },
            Case { "no row, loading again",
                [](ProviderContainer& c) {
                    c.set(ownNodeProvider,
                        AsyncValue<std::optional<Node>>::data(std::nullopt).reloading());
                },
                QString(), true },
            Case { "the firmware record on its way",
                [](ProviderContainer& c) {
                    c.set(ownDeviceProvider, AsyncValue<OwnDevice>::loading());
                },
                QString(), true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            standIn();
            c.set(*container);
            UserConfigPageModel page(*container);
            EXPECT_TRUE(test::waitUntil([&] {
                return page.messageText() == c.message && page.isLoading() == c.loading;
            })) << page.messageText().toStdString();
            EXPECT_FALSE(page.showsForm());
        }
    }

    TEST_F(OwnerPageModelTest, FieldsFollowTheFirmwareOfTheFirstBuild)
    {
        struct Case {
            const char* firmware;
            bool status;
            int longBytes;
            bool statusField;
        };
        const std::array cases {
            Case { "2.5.0", true, 39, false },
            Case { "2.7.19", true, 39, false },
            Case { "2.7.20", true, 39, true },
            Case { "2.7.20", false, 39, false },
            Case { "2.8.0", true, 24, true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.firmware);
            standIn(
                QString::fromLatin1(c.firmware), c.status ? ownerPageStatus("idle") : std::nullopt);
            UserConfigPageModel page(*container);
            ASSERT_TRUE(formShown(page));
            const FieldSpec* longName = field(page, u"longName"_s);
            ASSERT_NE(longName, nullptr);
            EXPECT_EQ(
                longName->help(), u"Long Name can be up to %1 bytes long."_s.arg(c.longBytes));
            EXPECT_EQ(field(page, u"statusMessage"_s) != nullptr, c.statusField);
            if (c.statusField)
                EXPECT_EQ(page.form()->value(u"statusMessage"_s).toString(), u"idle"_s);
        }

        // The field list stays as made when the firmware changes under the page.
        standIn(u"2.7.19"_s, ownerPageStatus("idle"));
        UserConfigPageModel page(*container);
        ASSERT_TRUE(formShown(page));
        container->set(
            ownDeviceProvider, AsyncValue<OwnDevice>::data(OwnDevice { u"2.8.0"_s, std::nullopt }));
        test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(field(page, u"statusMessage"_s), nullptr);
        EXPECT_EQ(field(page, u"longName"_s)->help(), u"Long Name can be up to 39 bytes long."_s);
    }

    TEST_F(OwnerPageModelTest, NamesAreCutOnACharacterBoundaryAtTheirByteLimit)
    {
        standIn(u"2.8.0"_s);
        UserConfigPageModel page(*container);
        ASSERT_TRUE(formShown(page));
        SettingsForm& form = *page.form();
        struct Case {
            const char* name;
            QString typed;
            QString kept;
        };
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        const std::array cases {
            Case { "13 Cyrillic letters", u"Абвгдеёжзийкл"_s, u"Абвгдеёжзийк"_s },
            Case { "10 KB", QString(10240, u'x'), QString(24, u'x') },
            Case { "an emoji over the limit", QString(22, u'x') + emoji, QString(22, u'x') },
            Case { "an emoji at the limit", QString(20, u'x') + emoji, QString(20, u'x') + emoji },
            Case { "markup", u"<b>x</b>"_s, u"<b>x</b>"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            form.set(u"longName"_s, c.typed);
            EXPECT_EQ(form.value(u"longName"_s).toString(), c.kept);
        }
    }

    TEST_F(OwnerPageModelTest, AnUntouchedFormFollowsTheRadioAndAnEditedOneDoesNot)
    {
        standIn();
        UserConfigPageModel page(*container);
        ASSERT_TRUE(formShown(page));
        EXPECT_EQ(page.nodeId(), u"!1234abcd"_s);
        EXPECT_EQ(page.hardwareModel(), u"RAK4631"_s);
        EXPECT_EQ(page.confirmText(), u"Сохранить конфигурацию пользователя в Alpha?"_s);

        setNode(ownerPageNode(u"Renamed"_s, 99999));
        ASSERT_TRUE(test::waitUntil(
            [&] { return page.form()->value(u"longName"_s).toString() == u"Renamed"_s; }));
        EXPECT_FALSE(page.form()->isDirty());
        EXPECT_EQ(page.hardwareModel(), u"99999"_s);

        page.form()->set(u"shortName"_s, u"NEW"_s);
        setNode(ownerPageNode(u"Again"_s));
        test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(page.form()->value(u"longName"_s).toString(), u"Renamed"_s);
        EXPECT_EQ(page.form()->value(u"shortName"_s).toString(), u"NEW"_s);

        // Without a long name the question names the node id.
        setNode(ownerPageNode(QString()));
        ASSERT_TRUE(test::waitUntil([&] {
            return page.confirmText() == u"Сохранить конфигурацию пользователя в !1234abcd?"_s;
        }));
    }

    TEST_F(OwnerPageModelTest, InputIsBlockedWhileTheRadioCannotSend)
    {
        standIn();
        UserConfigPageModel page(*container);
        ASSERT_TRUE(formShown(page));
        EXPECT_FALSE(page.isInputBlocked());
        container->set(canSendProvider, false);
        EXPECT_TRUE(test::waitUntil([&] { return page.isInputBlocked(); }));
    }

} // namespace
} // namespace korvane
