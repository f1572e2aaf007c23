#pragma once

#include "app/link_level.h"
#include "app/provider_subscription.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

class ProviderContainer;

// What the link badge in page headers shows: a globe for the mirror feed (only while a feed
// exists) in its level's colour, and the own node's short name in the colour of the radio state
// (the rail's state dot has the same) while the node has a row. Both absent: the badge takes no
// space.
struct KORVANE_APP_EXPORT LinkBadgeView {
    bool showGlobe = false;
    QColor globeColor;
    QString globeTooltip;
    bool showLabel = false;
    QString label;
    QColor labelColor;
    QString labelTooltip;

    bool isEmpty() const { return !showGlobe && !showLabel; }
    bool operator==(const LinkBadgeView&) const = default;
};

// The link badge's view model: the radio state and the own node row come from the container
// attached to the QML engine (radioProvider, linkNodeProvider); the mirror feed's state is fed
// by the mirror providers and is none until then. UI thread.
class KORVANE_APP_EXPORT LinkBadgeModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(int radioState READ radioStateValue WRITE setRadioStateValue NOTIFY changed)
    // A MirrorState value, or -1 while there is no mirror feed.
    Q_PROPERTY(int mirrorState READ mirrorStateValue WRITE setMirrorStateValue NOTIFY changed)
    Q_PROPERTY(QString shortName READ shortName WRITE setShortName NOTIFY changed)
    Q_PROPERTY(QString longName READ longName WRITE setLongName NOTIFY changed)

    Q_PROPERTY(bool empty READ isEmpty NOTIFY changed)
    Q_PROPERTY(bool showGlobe READ showGlobe NOTIFY changed)
    Q_PROPERTY(QColor globeColor READ globeColor NOTIFY changed)
    Q_PROPERTY(QString globeTooltip READ globeTooltip NOTIFY changed)
    Q_PROPERTY(bool showLabel READ showLabel NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QColor labelColor READ labelColor NOTIFY changed)
    Q_PROPERTY(QString labelTooltip READ labelTooltip NOTIFY changed)

public:
    // Where tapping the globe and the label leads.
    static constexpr QStringView mirrorLocation = u"/settings/mirror";
    static constexpr QStringView connectionLocation = u"/connection";

    explicit LinkBadgeModel(QObject* parent = nullptr);
    ~LinkBadgeModel() override;

    static LinkBadgeView compose(RadioState radio, std::optional<MirrorState> mirror,
        const QString& shortName, const QString& longName);

    void setRadioState(RadioState state);
    void setMirrorState(std::optional<MirrorState> state);
    QString shortName() const { return m_shortName; }
    void setShortName(const QString& name);
    QString longName() const { return m_longName; }
    void setLongName(const QString& name);

    const LinkBadgeView& view() const { return m_view; }
    bool isEmpty() const { return m_view.isEmpty(); }
    bool showGlobe() const { return m_view.showGlobe; }
    QColor globeColor() const { return m_view.globeColor; }
    QString globeTooltip() const { return m_view.globeTooltip; }
    bool showLabel() const { return m_view.showLabel; }
    QString label() const { return m_view.label; }
    QColor labelColor() const { return m_view.labelColor; }
    QString labelTooltip() const { return m_view.labelTooltip; }

    // Follows the radio session and the own node row of `container` from now on.
    void setContainer(ProviderContainer* container);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    int radioStateValue() const { return static_cast<int>(m_radio); }
    void setRadioStateValue(int state);
    int mirrorStateValue() const { return m_mirror ? static_cast<int>(*m_mirror) : -1; }
    void setMirrorStateValue(int state);
    void update();

    RadioState m_radio = RadioState::idle;
    std::optional<MirrorState> m_mirror;
    QString m_shortName;
    QString m_longName;
    LinkBadgeView m_view;
    ProviderSubscription m_radioSubscription;
    ProviderSubscription m_nodeSubscription;
    ProviderSubscription m_mirrorSubscription;
};

} // namespace korvane
