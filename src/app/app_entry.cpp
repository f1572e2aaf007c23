#include "app/app_entry.h"

#include "app/app_instance.h"
#include "app/platform_services.h"

#include <QQmlApplicationEngine>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace korvane {

std::unique_ptr<AppInstance> appMain(
    QQmlApplicationEngine& engine, PlatformServices& services, AppPaths paths)
{
    auto instance = std::make_unique<AppInstance>(&services, std::move(paths));
    instance->start();
    instance->attachTo(engine);
    // Qt 6.4 does not search the resource prefix of compiled QML modules by default.
    engine.addImportPath(u"qrc:/qt/qml"_s);
    engine.load(QUrl(u"qrc:/qt/qml/Korvane/ui/Main.qml"_s));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return instance;
}

} // namespace korvane
