// The settings home's about card against a release feed served on loopback (a newer release, the
// same version, no release, a server error, hostile release pages, a double tap, a card that goes
// while it checks) and the hardware ids dialog's model without a radio and with the fake radio.

#include "features/settings/home/about_section_model.h"
#include "features/settings/home/hardware_ids_dialog_model.h"

#include "app/app_setting_keys.h"
#include "app/update_providers.h"
#include "core/radio/radio_session.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"

#include "../../app/app_fixture.h"
#include "support/fake_link_opener.h"
#include "support/fake_radio.h"
#include "support/http_test_server.h"
#include "support/task_runner.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::HttpResponse;
    using test::resultOf;
    using test::waitUntil;

    const QString aboutReleasePath = u"/repos/quenmoor/Korvane-Mesh-Client/releases/latest"_s;

    QByteArray aboutReleaseJson(const QByteArray& tag, const QByteArray& page)
    {
        return R"({"tag_name":")" + tag + R"(","html_url":")" + page
            + R"(","body":"## <b>Новое</b>\n- <i>быстрее</i>"})";
    }

    struct AboutToast {
        QString text;
        ToastKind kind = ToastKind::Info;
        int id = 0;
    };

    // The newest toast, or none.
    std::optional<AboutToast> newestAboutToast()
    {
        Toasts& toasts = *Toasts::instance();
        if (toasts.rowCount() == 0)
            return std::nullopt;
        const QModelIndex top = toasts.index(0);
        return AboutToast { top.data(Toasts::TextRole).toString(),
            top.data(Toasts::KindRole).value<ToastKind>(), top.data(Toasts::IdRole).toInt() };
    }

    void dismissAboutToasts()
    {
        Toasts& toasts = *Toasts::instance();
        while (toasts.rowCount() > 0)
            toasts.dismiss(toasts.index(0).data(Toasts::IdRole).toInt());
    }

    // The fakes' package information says the running version is 0.1.0.
    class SettingsHomeAboutTest : public test::AppFixture {
    protected:
        SettingsHomeAboutTest()
        {
            realWriter = true;
            makeContainer();
            container->overrideValue(releaseLookupProvider,
                std::make_shared<const ReleaseLookup>(QUrl(server.baseUrl()), clock));
            EXPECT_TRUE(test::runTask(prepareNodeDb(*container)).finished);
            dismissAboutToasts();
        }
        ~SettingsHomeAboutTest() override { dismissAboutToasts(); }

        std::optional<QString> setting(const QString& key)
        {
            return resultOf(appDb()->getSetting(key));
        }

        QString badgeTag()
        {
            const std::optional<AppRelease> release = container->read(updateBadgeProvider);
            return release ? release->tag : QString();
        }

        // Runs one check of `model` to its end and gives the toast it left.
        std::optional<AboutToast> checkOnce(AboutSectionModel& model)
        {
            model.check();
            EXPECT_TRUE(model.isChecking());
            EXPECT_TRUE(waitUntil([&] { return !model.isChecking(); }));
            return newestAboutToast();
        }

        test::HttpTestServer server;
    };

    TEST_F(SettingsHomeAboutTest, TheVersionAndTheAutomaticCheckSwitch)
    {
        AboutSectionModel model(*container);
        EXPECT_EQ(model.version(), u"0.1.0"_s);
        EXPECT_TRUE(model.autoCheck());

        QSignalSpy changed(&model, &AboutSectionModel::autoCheckChanged);
        model.setAutoCheck(false);
        ASSERT_TRUE(waitUntil([&] { return !model.autoCheck(); }));
        EXPECT_EQ(setting(u"update.autoCheck"_s), u"false"_s);
        model.setAutoCheck(true);
        ASSERT_TRUE(waitUntil([&] { return model.autoCheck(); }));
        EXPECT_EQ(setting(u"update.autoCheck"_s), u"true"_s);
        EXPECT_EQ(changed.count(), 2);
    }

    TEST_F(SettingsHomeAboutTest, ANewerReleaseBringsTheBannerBackAndOffersItsPage)
    {
        // The user had dismissed this very release in the banner.
        resultOf(appDb()->setSetting(u"update.dismissed"_s, u"0.2.0"_s));
        server.route(aboutReleasePath,
            HttpResponse::ok(aboutReleaseJson("v0.2.0", "https://example.org/releases/2")));
        ProviderSubscription badge = container->listen(updateBadgeProvider, [](const auto&) {});
        ASSERT_TRUE(waitUntil([&] { return server.requestCount(aboutReleasePath) == 1; }));
        EXPECT_TRUE(badgeTag().isEmpty());

        AboutSectionModel model(*container);
        const std::optional<AboutToast> toast = checkOnce(model);
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->text, u"Доступна версия 0.2.0 — нажмите, чтобы скачать"_s);
        EXPECT_EQ(toast->kind, ToastKind::Info);
        ASSERT_TRUE(waitUntil([&] { return setting(u"update.dismissed"_s) == QString(); }));
        EXPECT_TRUE(waitUntil([&] { return badgeTag() == u"0.2.0"_s; }));

        Toasts::instance()->activate(toast->id);
        EXPECT_EQ(platform.linkOpener->opened, QList<QUrl>({ QUrl(u"https://example.org/releases/2"_s) }));
    }

    struct AboutCheckCase {
        const char* name;
        HttpResponse response;
        QString text;
        ToastKind kind;
    };

    TEST_F(SettingsHomeAboutTest, NoNewerReleaseOrAFailure)
    {
        const AboutCheckCase cases[] = {
            { "same version", HttpResponse::ok(aboutReleaseJson("v0.1.0", "https://example.org/r")),
                u"Установлена последняя версия"_s, ToastKind::Info },
            { "older", HttpResponse::ok(aboutReleaseJson("0.0.9", "https://example.org/r")),
                u"Установлена последняя версия"_s, ToastKind::Info },
            { "no release", HttpResponse::withStatus(404), u"Установлена последняя версия"_s,
                ToastKind::Info },
            { "server error", HttpResponse::withStatus(500), u"Не удалось проверить: "_s,
                ToastKind::Error },
            { "not JSON", HttpResponse::ok("<html>"), u"Не удалось проверить: "_s,
                ToastKind::Error },
        };
        resultOf(appDb()->setSetting(u"update.dismissed"_s, u"0.0.5"_s));
        AboutSectionModel model(*container);
        for (const AboutCheckCase& c : cases) {
            SCOPED_TRACE(c.name);
            dismissAboutToasts();
            server.enqueue(aboutReleasePath, c.response);
            const std::optional<AboutToast> toast = checkOnce(model);
            ASSERT_TRUE(toast);
            EXPECT_TRUE(toast->text.startsWith(c.text)) << toast->text.toStdString();
            if (c.kind == ToastKind::Error) {
                EXPECT_GT(toast->text.size(), c.text.size());
            }
            EXPECT_EQ(toast->kind, c.kind);
            EXPECT_EQ(setting(u"update.dismissed"_s), u"0.0.5"_s);
        }
    }

    TEST_F(SettingsHomeAboutTest, AReleasePageThatIsNoWebPageIsNeverOpened)
    {
        const QByteArray pages[] = { "javascript:alert(1)", "file:///etc/passwd", "https://" };
        AboutSectionModel model(*container);
        for (const QByteArray& page : pages) {
            SCOPED_TRACE(page.toStdString());
            dismissAboutToasts();
            server.enqueue(aboutReleasePath, HttpResponse::ok(aboutReleaseJson("v9.0.0", page)));
            const std::optional<AboutToast> toast = checkOnce(model);
            ASSERT_TRUE(toast);
            EXPECT_EQ(toast->text, u"Доступна версия 9.0.0 — нажмите, чтобы скачать"_s);
            Toasts::instance()->activate(toast->id);
        }
        EXPECT_TRUE(platform.linkOpener->opened.isEmpty());
    }

    TEST_F(SettingsHomeAboutTest, TwoQuickTapsMakeOneRequest)
    {
        server.route(aboutReleasePath,
            HttpResponse::ok(aboutReleaseJson("v0.1.0", "https://example.org/r")));
        AboutSectionModel model(*container);
        QSignalSpy checking(&model, &AboutSectionModel::checkingChanged);
        model.check();
        model.check();
        ASSERT_TRUE(waitUntil([&] { return !model.isChecking(); }));
        EXPECT_EQ(server.requestCount(aboutReleasePath), 1);
        EXPECT_EQ(checking.count(), 2);
        EXPECT_EQ(Toasts::instance()->rowCount(), 1);
    }

    TEST_F(SettingsHomeAboutTest, ACardThatWentChangesAndShowsNothing)
    {
        resultOf(appDb()->setSetting(u"update.dismissed"_s, u"0.2.0"_s));
        HttpResponse slow
            = HttpResponse::ok(aboutReleaseJson("v0.2.0", "https://example.org/releases/2"));
        slow.trickleBytes = 64;
        slow.trickleInterval = std::chrono::milliseconds(20);
        server.route(aboutReleasePath, slow);

        auto model = std::make_unique<AboutSectionModel>(*container);
        model->check();
        ASSERT_TRUE(waitUntil([&] { return server.requestCount(aboutReleasePath) == 1; }));
        model.reset();
        // Long enough for the answer to have come and been handled.
        QTest::qWait(1500);
        EXPECT_EQ(Toasts::instance()->rowCount(), 0);
        EXPECT_EQ(setting(u"update.dismissed"_s), u"0.2.0"_s);
    }

    // --- the hardware ids dialog

    TEST_F(SettingsHomeAboutTest, HardwareIdsFillInWhenTheRadioConnects)
    {
        Clipboard::setText(u"before"_s);
        HardwareIdsDialogModel model(*container);
        EXPECT_FALSE(model.isAvailable());
        EXPECT_TRUE(model.rows().isEmpty());
        model.copy();
        EXPECT_EQ(Clipboard::text(), u"before"_s);
        EXPECT_EQ(Toasts::instance()->rowCount(), 0);

        test::FakeRadio radio;
        connectToRadio(radio);
        ASSERT_TRUE(waitUntil([&] { return model.isAvailable(); }));
        const QVariantList rows = model.rows();
        ASSERT_EQ(rows.size(), 10);
        EXPECT_EQ(rows.at(0).toMap().value(u"label"_s), u"Подключение"_s);
        EXPECT_EQ(rows.at(0).toMap().value(u"value"_s).toString(),
            u"tcp · "_s + container->read(radioProvider)->target()->title());
        EXPECT_EQ(rows.at(1).toMap().value(u"value"_s), u"!1234abcd"_s);

        model.copy();
        EXPECT_TRUE(Clipboard::text().contains(u"Node id: !1234abcd"_s)) << Clipboard::text().toStdString();
        EXPECT_EQ(Clipboard::text(), model.ids().asText());
        const std::optional<AboutToast> toast = newestAboutToast();
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->text, u"Скопировано"_s);
        EXPECT_EQ(toast->kind, ToastKind::Success);
    }

} // namespace
} // namespace korvane
