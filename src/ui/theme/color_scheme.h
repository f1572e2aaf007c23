#pragma once

#include "korvane_app_export.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace korvane {

enum class Brightness { Light, Dark };

// The colour roles of one seeded Material scheme (the "tonal spot" variant at standard
// contrast): a primary palette of the seed's hue at chroma 36, secondary at chroma 16, tertiary
// 60° further round at chroma 24, neutrals at chroma 6 and 8, and a fixed red error palette.
// Each role is one tone of its palette, different for light and dark. At standard contrast the
// published contrast adjustment leaves every one of these tones where it is (the tests check the
// resulting text contrast), so it is not run. A value type, reachable from QML as Theme.colors.
struct KORVANE_APP_EXPORT ColorScheme {
    Q_GADGET
    QML_VALUE_TYPE(colorScheme)
    QML_UNCREATABLE("The colour scheme comes from the theme")

    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer CONSTANT)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer CONSTANT)
    Q_PROPERTY(QColor inversePrimary MEMBER inversePrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer CONSTANT)
    Q_PROPERTY(QColor tertiary MEMBER tertiary CONSTANT)
    Q_PROPERTY(QColor onTertiary MEMBER onTertiary CONSTANT)
    Q_PROPERTY(QColor tertiaryContainer MEMBER tertiaryContainer CONSTANT)
    Q_PROPERTY(QColor onTertiaryContainer MEMBER onTertiaryContainer CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor errorContainer MEMBER errorContainer CONSTANT)
    Q_PROPERTY(QColor onErrorContainer MEMBER onErrorContainer CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor surfaceDim MEMBER surfaceDim CONSTANT)
    Q_PROPERTY(QColor surfaceBright MEMBER surfaceBright CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLowest MEMBER surfaceContainerLowest CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLow MEMBER surfaceContainerLow CONSTANT)
    Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHigh MEMBER surfaceContainerHigh CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant CONSTANT)
    Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface CONSTANT)
    Q_PROPERTY(QColor onInverseSurface MEMBER onInverseSurface CONSTANT)
    Q_PROPERTY(QColor surfaceTint MEMBER surfaceTint CONSTANT)
    Q_PROPERTY(QColor shadow MEMBER shadow CONSTANT)
    Q_PROPERTY(QColor scrim MEMBER scrim CONSTANT)

public:
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor inversePrimary;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceDim;
    QColor surfaceBright;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor surfaceTint;
    QColor shadow;
    QColor scrim;

    // The scheme seeded by `seed` (its alpha is ignored) for the given brightness.
    static ColorScheme fromSeed(QColor seed, Brightness brightness);
};

} // namespace korvane
