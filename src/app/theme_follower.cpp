#include "app/theme_follower.h"

#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace korvane {

ThemeFollower::ThemeFollower(ProviderContainer& container, Theme& theme, QObject* parent)
    : QObject(parent)
    , m_theme(theme)
    , m_accent(parseAccent(std::nullopt))
{
    m_subscriptions.push_back(container.listen(
        appThemeProvider,
        [this](const AppTheme& choice) {
            m_choice = choice;
            apply();
        },
        true));
    m_subscriptions.push_back(container.listen(
        accentProvider,
        [this](const Accent& accent) {
            m_accent = accent;
            apply();
        },
        true));
    // The palette change reaches the application object itself.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

ThemeFollower::~ThemeFollower() { m_subscriptions.clear(); }

bool ThemeFollower::systemIsDark()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    return window.lightnessF() < text.lightnessF();
}

bool ThemeFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()
        && m_choice == AppTheme::system)
        apply();
    return QObject::eventFilter(watched, event);
}

void ThemeFollower::apply()
{
    const bool dark = m_choice == AppTheme::dark || m_choice == AppTheme::black
        || (m_choice == AppTheme::system && systemIsDark());
    m_theme.setSeed(m_accent.color);
    m_theme.setDark(dark);
    m_theme.setBlack(m_choice == AppTheme::black);
}

} // namespace korvane
