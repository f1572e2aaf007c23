#include "app/app_entry.h"

#include "app/platform_services.h"

#include <QQmlApplicationEngine>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace korvane {

bool appMain(QQmlApplicationEngine& engine, PlatformServices& services)
{
    // The application container takes the services once it exists; until then the window only
    // needs the engine.
    Q_UNUSED(services);
    // Qt 6.4 does not search the resource prefix of compiled QML modules by default.
    engine.addImportPath(u"qrc:/qt/qml"_s);
    engine.load(QUrl(u"qrc:/qt/qml/Korvane/ui/Main.qml"_s));
    return !engine.rootObjects().isEmpty();
}

} // namespace korvane
