#include "app/platform_services.h"

#include "core/platform/emoji_support.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/link_opener.h"
#include "core/platform/location_service.h"
#include "core/platform/notification_service.h"
#include "core/platform/preferences.h"
#include "core/platform/qr_scanner.h"
#include "core/platform/screen_info.h"
#include "core/platform/tray_icon.h"
#include "core/platform/web_view_service.h"
#include "core/platform/window_manager.h"
#include "data/settings/secure_store.h"

#include "support/fake_platform_services.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QStringList hostOrder { u"emoji"_s, u"fileDialogs"_s, u"serialPorts"_s,
        u"notifications"_s, u"secureStore"_s, u"location"_s, u"qrScanner"_s, u"dnsSd"_s,
        u"packageInfo"_s, u"screenInfo"_s, u"preferences"_s, u"tray"_s, u"bleCentral"_s,
        u"linkOpener"_s, u"webView"_s, u"windowManager"_s };

    // Every service is reachable through the registry, recorded in the host's order.
    TEST(PlatformServicesTest, HoldsEveryServiceInRegistrationOrder)
    {
        test::FakePlatform platform;
        const PlatformServices& services = *platform.services;
        EXPECT_EQ(services.registrationOrder(), hostOrder);
        const QList<const void*> present { services.emojiSupport(), services.fileDialogs(),
            services.serialPorts(), services.notifications(), services.secureStore(),
            services.location(), services.qrScanner(), services.screenInfo(),
            services.preferences(), services.tray(), services.linkOpener(), services.webView(),
            services.windowManager() };
        for (const void* service : present)
            EXPECT_NE(service, nullptr);
        EXPECT_TRUE(services.dnsSd());
        EXPECT_TRUE(services.bleCentral());
        EXPECT_TRUE(services.dnsSd()());
        EXPECT_TRUE(services.bleCentral()());
        EXPECT_EQ(services.packageInfo().appName, u"Korvane Mesh"_s);
    }

    // A service never outlives one registered before it: disposal runs backwards.
    TEST(PlatformServicesTest, DisposesServicesInReverseOrderOfRegistration)
    {
        test::FakePlatform platform;
        PlatformServices& services = *platform.services;
        QStringList disposed;
        const QList<std::pair<QObject*, QString>> objects {
            { services.emojiSupport(), u"emoji"_s },
            { services.fileDialogs(), u"fileDialogs"_s },
            { services.notifications(), u"notifications"_s },
            { services.secureStore(), u"secureStore"_s },
            { services.location(), u"location"_s },
            { services.qrScanner(), u"qrScanner"_s },
            { services.screenInfo(), u"screenInfo"_s },
            { services.preferences(), u"preferences"_s },
            { services.tray(), u"tray"_s },
            { services.linkOpener(), u"linkOpener"_s },
            { services.webView(), u"webView"_s },
            { services.windowManager(), u"windowManager"_s },
        };
        for (const auto& [object, name] : objects)
            QObject::connect(object, &QObject::destroyed, [&disposed, name] { disposed << name; });

        platform.services.reset();

        QStringList expected;
        for (const auto& entry : objects)
            expected.prepend(entry.second);
        EXPECT_EQ(disposed, expected);
    }

    // An empty registry answers null rather than failing, so a partial test setup is visible.
    TEST(PlatformServicesTest, UnregisteredServicesAreNull)
    {
        const PlatformServices services;
        EXPECT_EQ(services.notifications(), nullptr);
        EXPECT_EQ(services.secureStore(), nullptr);
        EXPECT_FALSE(services.dnsSd());
        EXPECT_TRUE(services.registrationOrder().isEmpty());
    }

} // namespace
} // namespace korvane
