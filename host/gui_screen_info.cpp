#include "host/gui_screen_info.h"

#include <QGuiApplication>
#include <QScreen>

namespace korvane {

GuiScreenInfo::GuiScreenInfo(QObject* parent)
    : ScreenInfo(parent)
{
    const QList<QScreen*> present = QGuiApplication::screens();
    for (QScreen* screen : present)
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        Q_EMIT screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenInfo::screensChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ScreenInfo::screensChanged);
}

GuiScreenInfo::~GuiScreenInfo() = default;

void GuiScreenInfo::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &ScreenInfo::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenInfo::screensChanged);
}

QList<ScreenDescription> GuiScreenInfo::screens() const
{
    QList<ScreenDescription> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QList<QScreen*> present = QGuiApplication::screens();
    for (const QScreen* screen : present) {
        ScreenDescription description { screen->name(), screen->geometry(),
            screen->availableGeometry(), screen->devicePixelRatio(), screen == primary };
        if (description.primary)
            result.prepend(description);
        else
            result.append(description);
    }
    return result;
}

} // namespace korvane
