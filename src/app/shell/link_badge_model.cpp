#include "app/shell/link_badge_model.h"

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/provider_container.h"
#include "app/shell_providers.h"
#include "core/radio/radio_session.h"
#include "mirror/mirror_realtime.h"

#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {
    QString mirrorText(LinkLevel level)
    {
        switch (level) {
        case LinkLevel::connected:
            return u"на связи"_s;
        case LinkLevel::disconnected:
            return u"нет связи"_s;
        case LinkLevel::connecting:
            break;
        }
        return u"подключение"_s;
    }

    QString nodeText(LinkLevel level)
    {
        switch (level) {
        case LinkLevel::connected:
            return u"подключена"_s;
        case LinkLevel::disconnected:
            return u"не подключена"_s;
        case LinkLevel::connecting:
            break;
        }
        return u"подключение"_s;
    }
} // namespace

LinkBadgeModel::LinkBadgeModel(QObject* parent)
    : QObject(parent)
{
    update();
}

LinkBadgeModel::~LinkBadgeModel() = default;

LinkBadgeView LinkBadgeModel::compose(RadioState radio, std::optional<MirrorState> mirror,
    const QString& shortName, const QString& longName)
{
    LinkBadgeView view;
    if (mirror) {
        const LinkLevel level = mirrorLinkLevel(*mirror);
        view.showGlobe = true;
        view.globeColor = linkLevelColor(level);
        view.globeTooltip = u"Зеркало: "_s + mirrorText(level);
    }
    if (!shortName.isEmpty()) {
        const LinkLevel level = linkLevel(radio);
        view.showLabel = true;
        view.label = shortName;
        // The state dot's colour: the badge and the dot never tell two stories about one link.
        view.labelColor = radioStateColor(radio);
        view.labelTooltip = (longName.isEmpty() ? shortName : longName) + u": "_s + nodeText(level);
    }
    return view;
}

void LinkBadgeModel::setRadioState(RadioState state)
{
    m_radio = state;
    update();
}

void LinkBadgeModel::setMirrorState(std::optional<MirrorState> state)
{
    m_mirror = state;
    update();
}

void LinkBadgeModel::setShortName(const QString& name)
{
    m_shortName = name;
    update();
}

void LinkBadgeModel::setLongName(const QString& name)
{
    m_longName = name;
    update();
}

void LinkBadgeModel::setRadioStateValue(int state)
{
    if (state < static_cast<int>(RadioState::idle)
        || state > static_cast<int>(RadioState::waitingReconnect))
        return;
    setRadioState(static_cast<RadioState>(state));
}

void LinkBadgeModel::setMirrorStateValue(int state)
{
    if (state < static_cast<int>(MirrorState::idle)
        || state > static_cast<int>(MirrorState::waiting)) {
        setMirrorState(std::nullopt);
        return;
    }
    setMirrorState(static_cast<MirrorState>(state));
}

void LinkBadgeModel::update()
{
    LinkBadgeView next = compose(m_radio, m_mirror, m_shortName, m_longName);
    if (next == m_view)
        return;
    m_view = std::move(next);
    Q_EMIT changed();
}

void LinkBadgeModel::setContainer(ProviderContainer* container)
{
    m_radioSubscription.reset();
    m_nodeSubscription.reset();
    m_mirrorSubscription.reset();
    if (!container)
        return;
    // The globe shows only while a mirror feed exists; the provider announces its state changes.
    m_mirrorSubscription = container->listen(
        mirrorRealtimeProvider,
        [this](const std::shared_ptr<MirrorRealtime>& feed) {
            setMirrorState(feed ? std::optional<MirrorState>(feed->state()) : std::nullopt);
        },
        true);
    m_radioSubscription = container->listen(
        radioProvider,
        [this](const std::shared_ptr<RadioSession>& session) { setRadioState(session->state()); },
        true);
    m_nodeSubscription = container->listen(
        linkNodeProvider,
        [this](const AsyncValue<std::optional<Node>>& node) {
            // While the row is loading, or after a failed read, the last names stay.
            if (!node.hasValue())
                return;
            const std::optional<Node>& row = node.value();
            m_shortName = row ? row->shortName() : QString();
            m_longName = row ? row->longName() : QString();
            update();
        },
        true);
}

void LinkBadgeModel::componentComplete()
{
    if (auto* container = ProviderContainer::attachedTo(qmlEngine(this)))
        setContainer(container);
}

} // namespace korvane
