/*
 * Holds the application's theme inputs and derives the whole set of colours and measures from
 * them. A setter that really changes an input stores it and rebuilds the data, and the change
 * signal then tells QML to read its properties again. Fonts are fixed, while the colour helpers
 * compute on demand, some of them from the current brightness or surface colour. C++ and QML share
 * one lazily created instance.
 */
#include "ui/theme/theme.h"

#include "ui/kit/toast_kind.h"
#include "ui/theme/legibility.h"
#include "ui/theme/node_color.h"

#include <QCoreApplication>
#include <QJSEngine>

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QFont font(int pixelSize, QFont::Weight weight, qreal letterSpacing = 0)
    {
        QFont f;
        f.setPixelSize(pixelSize);
        f.setWeight(weight);
        if (letterSpacing != 0)
            f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        return f;
    }

} // namespace

Theme::Theme(QObject* parent)
    : QObject(parent)
    , m_seed(defaultSeed())
{
    rebuild();
}

Theme* Theme::instance()
{
    // Created once, on whichever thread asks first.
    static Theme* const theme = [] {
        auto* created = new Theme(nullptr);
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // The move has to come before setParent: Qt does not move an object that has a parent,
            // and parent and child must live on the same thread.
            created->moveToThread(app->thread());
            created->setParent(app);
        }
        return created;
    }();
    return theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*)
{
    Theme* theme = instance();
    // Without this the QML engine could take ownership and delete an object that C++ still uses.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

QColor Theme::defaultSeed() { return QColor::fromRgb(0xFF2E9E8F); }

void Theme::setSeed(const QColor& seed)
{
    // Alpha is dropped and an invalid colour becomes the default before the comparison, so a seed
    // that differs only in alpha causes no rebuild.
    const QColor opaque = seed.isValid() ? QColor::fromRgb(seed.rgb()) : defaultSeed();
    if (opaque == m_seed)
        return;
    m_seed = opaque;
    rebuild();
}

void Theme::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    rebuild();
}

void Theme::setBlack(bool black)
{
    if (black == m_black)
        return;
    m_black = black;
    rebuild();
}

void Theme::rebuild()
{
    // The data is replaced before the signal, so connected slots read the new values.
    m_data = buildTheme(m_dark ? Brightness::Dark : Brightness::Light, m_seed, m_black);
    Q_EMIT changed();
}

QString Theme::iconFont() const { return u"Material Icons"_s; }

QString Theme::emojiFont() const { return u"Noto Color Emoji"_s; }
QFont Theme::labelSmall() const { return font(11, QFont::Medium, 0.5); }
QFont Theme::labelMedium() const { return font(12, QFont::Medium, 0.5); }
QFont Theme::bodySmall() const { return font(12, QFont::Normal, 0.4); }
QFont Theme::bodyMedium() const { return font(14, QFont::Normal, 0.25); }
QFont Theme::bodyLarge() const { return font(16, QFont::Normal, 0.5); }
QFont Theme::titleMedium() const { return font(16, QFont::Medium, 0.15); }
QFont Theme::titleLarge() const { return font(22, QFont::Normal); }

QColor Theme::nodeColor(qint64 nodeNum) const
{
    // The cast keeps the low 32 bits, so -1 becomes 0xFFFFFFFF and gives white.
    return korvane::nodeColor(static_cast<quint32>(nodeNum));
}

QColor Theme::textColorOn(const QColor& background) const
{
    return korvane::textColorOn(background);
}

QColor Theme::mentionBubble(const QColor& mentionColor) const
{
    return korvane::mentionBubble(mentionColor, m_dark ? Brightness::Dark : Brightness::Light);
}

QColor Theme::toastColor(int kind) const
{
    // A number that matches no case leaves the switch and gets the same blue as Info.
    switch (static_cast<ToastKind>(kind)) {
    case ToastKind::Success:
        return QColor::fromRgb(0xFF2E7D32);
    case ToastKind::Error:
        return QColor::fromRgb(0xFFC62828);
    case ToastKind::Info:
        break;
    }
    return QColor::fromRgb(0xFF1565C0);
}

QColor Theme::toastBackground(int kind) const
{
    const QColor base = m_data.colors.surfaceContainerHigh;
    const QColor tint = toastColor(kind);
    constexpr double share = 0.14;
    // Takes 86% base and 14% tint per channel: base 40 with tint 200 gives 34.4 + 28 = 62.4,
    // rounded to 62.
    const auto mix = [](int b, int t) { return int(std::lround(b * (1 - share) + t * share)); };
    return QColor::fromRgb(mix(base.red(), tint.red()), mix(base.green(), tint.green()),
        mix(base.blue(), tint.blue()));
}

double Theme::contrast(const QColor& foreground, const QColor& surface) const
{
    return contrastRatio(foreground, surface);
}

QColor Theme::legibleText(const QColor& color, const QColor& surface) const
{
    return legibleOn(color, surface, textContrast);
}

QColor Theme::legibleMark(const QColor& color, const QColor& surface) const
{
    return legibleOn(color, surface, markContrast);
}

} // namespace korvane
