// Qt Quick Test runner for the shell: the QML module Korvane comes from the library's resources,
// so the engine gets their import path; the library's theme is touched first so that the library
// (and with it the module's type registrations) is loaded. The routes' screens run against a
// container over a temporary folder with fake platform services, no radio and no mirror; the
// tests feed the shell's own view models directly.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/provider_container.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

class ShellTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_platform = std::make_unique<test::FakePlatform>();
        m_container = std::make_unique<ProviderContainer>();
        m_container->overrideValue(appPathsProvider, AppPaths::under(m_dir.path()));
        m_container->overrideValue(platformServicesProvider, m_platform->services.get());
        test::keepReleaseLookupLocal(*m_container);
        m_container->overrideWith(mirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
        prepareNodeDb(*m_container);
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(u"qrc:/qt/qml"_s);
        m_container->attachTo(*engine);
    }
    void cleanupTestCase()
    {
        m_container->dispose();
        m_container.reset();
        m_platform.reset();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<ProviderContainer> m_container;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(shell, korvane::ShellTestSetup)

#include "shell_quick_test.moc"
