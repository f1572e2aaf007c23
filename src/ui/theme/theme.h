#pragma once

#include "ui/theme/theme_data.h"

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace korvane {

// The one theme of the running application, seen from QML as the singleton `Theme`: the inputs
// (accent seed, dark, black) are set by whoever owns the theme setting, and every colour and
// component measure is rebuilt in C++ when one of them changes (well under a millisecond).
// Process-wide, lives on the GUI thread; QML gets the same instance the C++ side uses.
class KORVANE_APP_EXPORT Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor seed READ seed WRITE setSeed NOTIFY changed)
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY changed)
    Q_PROPERTY(bool black READ isBlack WRITE setBlack NOTIFY changed)

    Q_PROPERTY(korvane::ColorScheme colors READ colors NOTIFY changed)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(QColor appBarColor READ appBarColor NOTIFY changed)
    Q_PROPERTY(bool appBarTinted READ isAppBarTinted NOTIFY changed)
    Q_PROPERTY(QColor navigationBarColor READ navigationBarColor NOTIFY changed)
    Q_PROPERTY(QColor navigationRailColor READ navigationRailColor NOTIFY changed)
    Q_PROPERTY(QColor cardColor READ cardColor NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor hintText READ hintText NOTIFY changed)
    Q_PROPERTY(QColor tooltipBackground READ tooltipBackground NOTIFY changed)
    Q_PROPERTY(QColor tooltipText READ tooltipText NOTIFY changed)

    Q_PROPERTY(qreal cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(qreal tileHorizontalPadding READ tileHorizontalPadding CONSTANT)
    Q_PROPERTY(qreal tileVerticalPadding READ tileVerticalPadding CONSTANT)
    Q_PROPERTY(qreal fieldRadius READ fieldRadius CONSTANT)
    Q_PROPERTY(bool fieldDense READ isFieldDense CONSTANT)
    Q_PROPERTY(bool fieldFilled READ isFieldFilled CONSTANT)

    Q_PROPERTY(QString iconFont READ iconFont CONSTANT)
    // The colour emoji font the setup installs; emoji pictures ask for it first, since the text
    // font draws some emoji as outlines.
    Q_PROPERTY(QString emojiFont READ emojiFont CONSTANT)
    Q_PROPERTY(QFont labelSmall READ labelSmall CONSTANT)
    Q_PROPERTY(QFont labelMedium READ labelMedium CONSTANT)
    Q_PROPERTY(QFont bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT)

public:
    // No default argument: Qt 6.4 makes a QML singleton with the default constructor when
    // there is one, which would give QML a theme of its own instead of this one's instance.
    explicit Theme(QObject* parent);

    // The process-wide theme, owned by the application object; first use needs that object.
    static Theme* instance();
    // QML singleton factory: hands QML the process-wide instance.
    static Theme* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // The accent the theme starts with until the setting is read: teal.
    static QColor defaultSeed();

    QColor seed() const { return m_seed; }
    void setSeed(const QColor& seed);
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    bool isBlack() const { return m_black; }
    void setBlack(bool black);

    const ThemeData& data() const { return m_data; }
    ColorScheme colors() const { return m_data.colors; }
    QColor pageBackground() const { return m_data.pageBackground; }
    QColor appBarColor() const { return m_data.appBarColor; }
    bool isAppBarTinted() const { return m_data.appBarTinted; }
    QColor navigationBarColor() const { return m_data.navigationBarColor; }
    QColor navigationRailColor() const { return m_data.navigationRailColor; }
    QColor cardColor() const { return m_data.cardColor; }
    QColor secondaryText() const { return m_data.secondaryText; }
    QColor divider() const { return m_data.colors.outlineVariant; }
    QColor warning() const { return m_data.warning; }
    QColor hintText() const { return m_data.hintText; }
    QColor tooltipBackground() const { return m_data.tooltipBackground; }
    QColor tooltipText() const { return m_data.tooltipText; }

    qreal cardRadius() const { return m_data.cardRadius; }
    qreal tileHorizontalPadding() const { return m_data.tileHorizontalPadding; }
    qreal tileVerticalPadding() const { return m_data.tileVerticalPadding; }
    qreal fieldRadius() const { return m_data.fieldRadius; }
    bool isFieldDense() const { return m_data.fieldDense; }
    bool isFieldFilled() const { return m_data.fieldFilled; }

    QString iconFont() const;
    QString emojiFont() const;
    QFont labelSmall() const;
    QFont labelMedium() const;
    QFont bodySmall() const;
    QFont bodyMedium() const;
    QFont bodyLarge() const;
    QFont titleMedium() const;
    QFont titleLarge() const;

    // A node's badge colour from its number (only the low 24 bits count).
    Q_INVOKABLE QColor nodeColor(qint64 nodeNum) const;
    // Black or white text for a background, by the badge luminance rule.
    Q_INVOKABLE QColor textColorOn(const QColor& background) const;
    // Mention bubble background for a mention colour at the current brightness.
    Q_INVOKABLE QColor mentionBubble(const QColor& mentionColor) const;
    // Accent colour of a toast kind (info blue, success green, error red).
    Q_INVOKABLE QColor toastColor(int kind) const;
    // The card colour of a toast: the high surface container tinted with the kind's colour.
    Q_INVOKABLE QColor toastBackground(int kind) const;

    // Contrast ratio (1..21) of a colour drawn on a surface.
    Q_INVOKABLE double contrast(const QColor& foreground, const QColor& surface) const;
    // A colour that carries meaning (a state, a level) as text on `surface`: the colour itself
    // when it reads at 4.5:1, else the nearest tone of it that does.
    Q_INVOKABLE QColor legibleText(const QColor& color, const QColor& surface) const;
    // The same for icons, dots and large text, at 3:1.
    Q_INVOKABLE QColor legibleMark(const QColor& color, const QColor& surface) const;

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    QColor m_seed;
    bool m_dark = false;
    bool m_black = false;
    ThemeData m_data;
};

} // namespace korvane
