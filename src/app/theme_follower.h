#pragma once

#include "app/provider_subscription.h"
#include "data/mesh/accent.h"
#include "data/mesh/app_theme.h"

#include "korvane_app_export.h"

#include <QObject>

#include <vector>

namespace korvane {

class ProviderContainer;
class Theme;

// Keeps the theme on the user's appearance settings: the accent of "app.accent" seeds it,
// "light" forces the light theme, "dark" and "black" the dark one (with pure black surfaces for
// "black" only), and "system" follows the desktop. Qt 6.4 has no colour scheme hint, so the
// desktop counts as dark when the application palette's window colour is, and a palette change
// is followed. Until the settings are read (and for any text they do not know) the theme is
// "system" with the teal accent, as the preference providers give it.
//
// UI thread; lives no longer than the container.
class KORVANE_APP_EXPORT ThemeFollower : public QObject {
    Q_OBJECT

public:
    ThemeFollower(ProviderContainer& container, Theme& theme, QObject* parent = nullptr);
    ~ThemeFollower() override;

    // Whether the desktop's appearance is dark, as far as the application palette tells.
    static bool systemIsDark();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    Theme& m_theme;
    AppTheme m_choice = AppTheme::system;
    Accent m_accent;
    std::vector<ProviderSubscription> m_subscriptions;
};

} // namespace korvane
