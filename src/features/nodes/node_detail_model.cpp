/*
 * Turns the live provider values for one node into the texts and flags its page binds to, and
 * starts the commands behind its buttons. attach() takes the subscriptions that outlive a change
 * of number, follow() replaces those tied to the number, and followShown() holds the
 * traffic-driven ones only while the page is shown. The callbacks for rows, settings, rules and
 * clock store their value and call refresh(), which derives the position, adjusts the direct chat
 * and mirror subscriptions and emits changed(). Getters then build their texts on demand from the
 * stored row and m_now. While m_attaching is set refresh() returns at once, so a batch of
 * subscriptions costs one refresh, made by whoever started the batch.
 */
#include "features/nodes/node_detail_model.h"

#include "app/app_router.h"
#include "app/app_setting_keys.h"
#include "app/chat_providers.h"
#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/node_providers.h"
#include "app/platform_services.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "app/shell_providers.h"
#include "core/common/number_text.h"
#include "core/common/project_web_host.h"
#include "core/geo/geodesy.h"
#include "core/platform/link_opener.h"
#include "core/proto/mesh.h"
#include "data/mesh/direct_block.h"
#include "data/mesh/hardware_catalog.h"
#include "data/mesh/last_heard_text.h"
#include "data/mesh/node_actions.h"
#include "data/mesh/node_facts.h"
#include "data/mesh/node_share.h"
#include "features/chat/chat_page.h"
#include "features/nodes/node_actions_ui.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"

#include <QVariantMap>

#include <cmath>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // A measured value worth showing: present and a real number.
    std::optional<double> nodeDetailFinite(const std::optional<double>& value)
    {
        if (value && std::isfinite(*value))
            return value;
        return std::nullopt;
    }

    // The switch has no default, so a compiler that checks enum switches can report a quality
    // added later. SignalQuality::none leaves the switch and gets the last text, as would a value
    // outside the enumerators.
    QString nodeDetailQualityWord(SignalQuality quality)
    {
        switch (quality) {
        case SignalQuality::good:
            return u"хороший"_s;
        case SignalQuality::fair:
            return u"средний"_s;
        case SignalQuality::bad:
            return u"плохой"_s;
        case SignalQuality::none:
            break;
        }
        return u"на грани"_s;
    }

    void nodeDetailToast(const QString& text, ToastKind kind = ToastKind::Info)
    {
        // Without a Toasts instance the message is dropped silently, so callers must not rely on
        // it being seen.
        if (Toasts* toasts = Toasts::instance())
            toasts->show(text, kind, std::function<void()>());
    }

} // namespace

NodeDetailModel::NodeDetailModel(QObject* parent)
    : QObject(parent)
    , m_siteAddress(projectWebAddress())
{
}

NodeDetailModel::NodeDetailModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , m_siteAddress(projectWebAddress())
{
    attach(container);
}

NodeDetailModel::~NodeDetailModel() = default;

void NodeDetailModel::componentComplete()
{
    // A model built in C++ with a container is attached already; attaching again would replace its
    // subscriptions. For one made by QML, property values assigned earlier were only stored, and
    // the follow() at the end of attach() picks them up.
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void NodeDetailModel::setNodeNum(double num)
{
    // NaN never equals itself, so setting NaN twice passes this check both times and follows
    // again.
    if (num == m_nodeNum)
        return;
    m_nodeNum = num;
    // Emitted before follow(), so a handler of nodeNumChanged still reads the previous node's row;
    // the new state is announced by changed() afterwards.
    Q_EMIT nodeNumChanged();
    if (m_container)
        follow();
}

// Turns the double that QML hands over into a node number. A double holds each quint32 exactly, so
// 4294967295 passes, while -1, 12.5, 4294967296 and NaN give nullopt. The checks must come before
// the cast, because casting an out-of-range double to an unsigned integer is undefined behaviour.
std::optional<quint32> NodeDetailModel::validNum() const
{
    if (!std::isfinite(m_nodeNum) || m_nodeNum < 0
        || m_nodeNum > std::numeric_limits<quint32>::max() || m_nodeNum != std::floor(m_nodeNum))
        return std::nullopt;
    return static_cast<quint32>(m_nodeNum);
}

void NodeDetailModel::attach(ProviderContainer& container)
{
    m_container = &container;
    // followShown() also reads the time, but returns before that on a hidden page; reading it here
    // gives the first refresh a valid "now" in both cases.
    m_now = container.read(timeSourceProvider)->now();
    // Callbacks that run during registration only store their values: a refresh here would work
    // with half of the inputs. The flag must be cleared before follow(), whose closing refresh()
    // would otherwise do nothing.
    m_attaching = true;
    m_canSendSubscription = container.listen(
        canSendProvider,
        [this](bool canSend) {
            m_canSend = canSend;
            refresh();
        },
        true);
    m_rulesSubscription = container.listen(
        positionRulesProvider,
        [this](const PositionRules& rules) {
            m_rules = rules;
            refresh();
        },
        true);
    m_attaching = false;
    follow();
}

// (Re)subscribes to what depends on the node number.
void NodeDetailModel::follow()
{
    // Each subscription bound to the old number goes before any state is cleared, so no late
    // callback can put the old node's data back. The clock, the own node, the send state and the
    // rules do not depend on the number and stay.
    m_nodeSubscription.reset();
    m_mutedSubscription.reset();
    m_noteSubscription.reset();
    m_directChatSubscription.reset();
    m_mirrorDetailSubscription.reset();
    // Loading together with an empty row makes isLoading() true until the new row arrives, so the
    // old node is never shown under the new number.
    m_node = AsyncValue<std::optional<Node>>::loading();
    m_row.reset();
    m_muted = false;
    m_hasDirectChat = false;
    m_note.clear();
    const std::optional<quint32> num = validNum();
    if (!m_container || !num) {
        // Nothing can have that number.
        m_node = AsyncValue<std::optional<Node>>::data(std::nullopt);
        // The clock and the own node's row are followed even without a valid number, so a later
        // valid one finds them in place.
        followShown();
        refresh();
        return;
    }
    m_attaching = true;
    m_mutedSubscription = m_container->listen(
        nodeMutedProvider(*num),
        [this](bool muted) {
            m_muted = muted;
            refresh();
        },
        true);
    m_noteSubscription = m_container->listen(
        nodeNoteProvider(*num),
        [this](const QString& note) {
            m_note = note;
            refresh();
        },
        true);
    // followShown() puts m_attaching back to the value it found, which is true here, so the batch
    // stays closed until the next line ends it.
    followShown();
    m_attaching = false;
    refresh();
}

// Hiding emits no changed(): the page keeps its last values. Showing takes the subscriptions again
// first and refreshes after, so the refresh works with the current time even if no callback
// brought anything new.
void NodeDetailModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    followShown();
    // The times went on meanwhile.
    if (shown)
        refresh();
    Q_EMIT shownChanged();
}

void NodeDetailModel::followShown()
{
    // The pointer may still be set while the container is already disposed, so both are checked
    // before any subscription is touched.
    if (!m_container || m_container->isDisposed())
        return;
    // Only the subscriptions go. m_row, m_ownRow and m_hasDirectChat keep their last values, and
    // refresh() takes the direct chat subscription again once the page is shown and the node is
    // still blocked.
    if (!m_shown) {
        m_clockSubscription.reset();
        m_ownSubscription.reset();
        m_nodeSubscription.reset();
        m_directChatSubscription.reset();
        return;
    }
    // One refresh by the caller for all of it.
    const bool attaching = std::exchange(m_attaching, true);
    // The clock and the own node's subscription are started and dropped together, so the state of
    // one stands for both.
    if (!m_clockSubscription.isActive()) {
        // The clock stood still meanwhile.
        m_now = m_container->read(timeSourceProvider)->now();
        m_clockSubscription = m_container->listen(
            clockProvider,
            [this](const AsyncValue<QDateTime>& clock) {
                // A tick that carries no value or the same time changes no text, so it costs no
                // refresh.
                if (!clock.hasValue() || clock.value() == m_now)
                    return;
                m_now = clock.value();
                refresh();
            },
            true);
        m_ownSubscription = m_container->listen(
            ownNodeProvider,
            [this](const AsyncValue<std::optional<Node>>& own) {
                // Loading and error both clear the own row, so isOwn() is false until it has been
                // read.
                m_ownRow = own.hasValue() ? own.value() : std::nullopt;
                refresh();
            },
            true);
    }
    const std::optional<quint32> num = validNum();
    // An active subscription is left alone. That is right only because follow() resets it on a
    // change of number: the check itself cannot tell which number it belongs to.
    if (num && !m_nodeSubscription.isActive()) {
        // While the row is read again, the one shown stays.
        m_nodeSubscription = m_container->listen(
            nodeProvider(*num),
            [this](const AsyncValue<std::optional<Node>>& node) {
                // A loading state fits neither branch, so m_row survives it while m_node already
                // says loading. A finished read that found nothing clears the row through its
                // empty value, and an error clears it so that no stale row stands beside the error
                // text.
                m_node = node;
                if (node.hasValue())
                    m_row = node.value();
                else if (node.hasError())
                    m_row.reset();
                refresh();
            },
            true);
    }
    // Restores rather than clears the flag: called from follow() it must stay true, called from
    // setShown() it goes back to false.
    m_attaching = attaching;
}

// Called by each refresh, so it has to be repeatable: it starts the fetch once and drops it when
// it is no longer wanted. When the row comes back with a firmware version, the condition turns
// false and the subscription ends. The own number is asked for separately because isOwn() is false
// while the own row is not read yet.
void NodeDetailModel::followMirrorDetail()
{
    const std::optional<quint32> num = validNum();
    // Only for a node the mirror knows and whose full record was never read; never for the own
    // node, by the radio's word or by the node database's.
    const bool wanted = m_container && num && m_row && m_row->onMirror()
        && !m_row->firmwareVersion().has_value() && !isOwn()
        && m_container->read(ownNodeNumProvider) != *num;
    if (!wanted) {
        m_mirrorDetailSubscription.reset();
        return;
    }
    // Without this check each clock tick would subscribe anew while the firmware version is still
    // absent.
    if (m_mirrorDetailSubscription.isActive())
        return;
    // The fetch writes into the database; the row comes back through nodeProvider.
    m_mirrorDetailSubscription
        = m_container->listen(mirrorNodeDetailProvider(*num), [](const AsyncValue<bool>&) { });
}

// The single place where derived state is rebuilt. It runs on each tick as well, since the
// position depends on m_now and not just on the row and the rules.
void NodeDetailModel::refresh()
{
    if (m_attaching)
        return;
    const std::optional<quint32> num = validNum();
    // Cleared first, so that without a row no point of an earlier one remains. A point with a NaN
    // or infinite coordinate counts as no point, which lets the getters use m_position without
    // checking again.
    m_position.reset();
    if (m_row) {
        m_position = nodePositionBy(*m_row, m_rules, m_now);
        if (m_position && (!std::isfinite(m_position->lat) || !std::isfinite(m_position->lon)))
            m_position.reset();
    }
    // Whether a direct chat exists matters only while the node takes no direct messages.
    const bool blocked = m_row && directBlock(m_row).has_value();
    if (blocked && num && m_shown && !m_directChatSubscription.isActive()) {
        // Keeps any callback that runs during the registration from entering refresh() a second
        // time. The callback below emits changed() itself, because nothing computed in refresh()
        // depends on m_hasDirectChat; canWrite() reads it directly.
        m_attaching = true;
        m_directChatSubscription = m_container->listen(
            hasDirectChatProvider(*num),
            [this](const AsyncValue<bool>& has) {
                const bool value = has.valueOr(false);
                if (value == m_hasDirectChat)
                    return;
                m_hasDirectChat = value;
                Q_EMIT changed();
            },
            true);
        m_attaching = false;
    } else if (!blocked && m_directChatSubscription.isActive()) {
        // The flag goes with the subscription, so a node blocked again later does not start from
        // an old answer.
        m_directChatSubscription.reset();
        m_hasDirectChat = false;
    }
    followMirrorDetail();
    Q_EMIT changed();
}

// A row kept during a new read counts as loaded, so the page does not fall back to its loading
// state on each re-read.
bool NodeDetailModel::isLoading() const
{
    return !m_row && !m_node.hasError() && !m_node.hasValue();
}

QString NodeDetailModel::title() const
{
    if (m_row && !m_row->longName().isEmpty())
        return m_row->longName();
    const std::optional<quint32> num = validNum();
    return num ? proto::nodeIdString(*num) : QString();
}

bool NodeDetailModel::isOwn() const
{
    return m_row && m_ownRow && m_ownRow->num() == m_row->num();
}

QString NodeDetailModel::shortName() const { return m_row ? m_row->shortName() : QString(); }

QString NodeDetailModel::idLine() const
{
    if (!m_row)
        return {};
    return m_row->shortName() + u"  "_s + proto::nodeIdString(static_cast<quint32>(m_row->num()));
}

QString NodeDetailModel::factsLine() const { return m_row ? factsLineOf(*m_row, m_now) : QString(); }

// Facts the node lacks are left out along with their separator. Zero hops reads "напрямую", two
// hops "хопов: 2"; with MQTT as well the line ends in "хопов: 2 · MQTT".
QString NodeDetailModel::factsLineOf(const Node& node, const QDateTime& now)
{
    QStringList facts;
    if (node.lastHeard())
        facts << lastHeardText(*node.lastHeard(), now);
    if (node.hopsAway())
        facts << (*node.hopsAway() == 0 ? u"напрямую"_s
                                        : u"хопов: "_s + QString::number(*node.hopsAway()));
    if (node.viaMqtt())
        facts << u"MQTT"_s;
    return facts.join(u" · "_s);
}

bool NodeDetailModel::hasBoard() const { return m_row && hardwareInfo(m_row->hwModel()).has_value(); }

QString NodeDetailModel::boardTitle() const
{
    return hasBoard() ? hardwareSectionTitle(m_row->hwModel(), hardwareInfo(m_row->hwModel()))
                      : QString();
}

QString NodeDetailModel::boardName() const
{
    // hasBoard() has just made the same lookup and found an entry, which is what allows the result
    // to be dereferenced unchecked.
    return hasBoard() ? hardwareInfo(m_row->hwModel())->name : QString();
}

QString NodeDetailModel::boardDescription() const
{
    return hasBoard() ? hardwareDescription(m_row->hwModel(), hardwareInfo(m_row->hwModel()))
                      : QString();
}

QStringList NodeDetailModel::boardImages() const
{
    return hasBoard() ? hardwareImageAssets(m_row->hwModel()) : QStringList();
}

// Role, model, number, source and encryption are present for any node; the other rows appear only
// when their value is set. The order of the appends is the order on the page.
QList<std::pair<QString, QString>> NodeDetailModel::detailRowsOf(
    const Node& node, const QDateTime& now)
{
    QList<std::pair<QString, QString>> rows;
    rows.append({ u"Роль"_s, roleTitle(node.role()) });
    rows.append({ u"Модель"_s, hardwareName(node.hwModel()) });
    rows.append({ u"Номер"_s, QString::number(node.num()) });
    if (node.firmwareVersion())
        rows.append({ u"Прошивка"_s, *node.firmwareVersion() });
    if (node.firstHeard())
        rows.append({ u"Первое обнаружение"_s, lastHeardText(*node.firstHeard(), now) });
    if (node.lastHeard())
        rows.append({ u"Слышали"_s, lastHeardText(*node.lastHeard(), now) });
    if (node.hopsAway())
        rows.append({ u"Хопов"_s, QString::number(*node.hopsAway()) });
    if (const auto snr = nodeDetailFinite(node.snr())) {
        // The node's own preset only: a node the mirror does not report has none.
        rows.append({ u"SNR"_s,
            formatDecimal(*snr, 1, u'.') + u" дБ, "_s
                + nodeDetailQualityWord(snrQuality(node.modemPreset(), *snr)) });
    }
    if (node.rssi())
        rows.append({ u"RSSI"_s, QString::number(*node.rssi()) + u" дБм"_s });
    if (node.uptimeSeconds())
        rows.append({ u"Аптайм"_s, uptimeText(*node.uptimeSeconds()) });
    if (node.batteryLevel()) {
        // A level above 100 is read as external power: 100 gives "100%", 101 gives "от сети". The
        // voltage is added to either text, but is not shown at all without a battery level.
        QString battery = *node.batteryLevel() <= 100
            ? QString::number(*node.batteryLevel()) + u"%"_s
            : u"от сети"_s;
        if (const auto voltage = nodeDetailFinite(node.voltage()))
            battery += u", "_s + formatDecimal(*voltage, 2, u'.') + u" В"_s;
        rows.append({ u"Батарея"_s, battery });
    }
    if (const auto util = nodeDetailFinite(node.channelUtilization()))
        rows.append({ u"ChUtil"_s, formatDecimal(*util, 1, u'.') + u"%"_s });
    if (const auto air = nodeDetailFinite(node.airUtilTx()))
        rows.append({ u"AirUtil"_s, formatDecimal(*air, 1, u'.') + u"%"_s });
    if (node.modemPreset())
        rows.append({ u"Пресет"_s, *node.modemPreset() });
    rows.append({ u"Источник"_s, nodeSourceText(node) });
    // A key that is present but empty counts as no key, as in publicKeyText().
    const bool keyed = node.publicKey() && !node.publicKey()->isEmpty();
    rows.append({ u"Шифрование"_s, keyed ? u"PKI"_s : u"нет ключа"_s });
    if (node.hasXeddsaSigned())
        rows.append({ u"Подпись"_s, u"XEdDSA"_s });
    if (node.isUnmessagable())
        rows.append({ u"Сообщения"_s, u"Неконтролируемый"_s });
    return rows;
}

QVariantList NodeDetailModel::details() const
{
    QVariantList items;
    if (!m_row)
        return items;
    for (const auto& [label, value] : detailRowsOf(*m_row, m_now))
        items << QVariantMap { { u"label"_s, label }, { u"value"_s, value } };
    return items;
}

QString NodeDetailModel::publicKeyText() const
{
    if (!m_row || !m_row->publicKey() || m_row->publicKey()->isEmpty())
        return {};
    return QString::fromLatin1(m_row->publicKey()->toBase64());
}

QString NodeDetailModel::positionTitle() const
{
    return m_position ? formatLatLon({ m_position->lat, m_position->lon }) : QString();
}

// The position's own note wins. The altitude comes from the node's row, so it is added only to a
// point that is neither from the mirror nor marked with lastGoodAt.
QString NodeDetailModel::positionSubtitleOf(
    const Node& node, const ShownPosition& position, const QDateTime& now)
{
    if (const std::optional<QString> note = positionNote(position, now))
        return *note;
    if (!position.mirror && !position.lastGoodAt && node.altitude())
        return u"высота "_s + QString::number(*node.altitude()) + u" м"_s;
    return {};
}

QString NodeDetailModel::positionSubtitle() const
{
    return m_position && m_row ? positionSubtitleOf(*m_row, *m_position, m_now) : QString();
}

QString NodeDetailModel::ownDistanceText() const
{
    // The namespace is spelled out because the member hasPosition() hides the free function of
    // that name. The free one must be true before the own coordinates are dereferenced below.
    if (!m_position || isOwn() || !m_ownRow || !korvane::hasPosition(*m_ownRow))
        return {};
    const GeoPoint from { *m_ownRow->latitude(), *m_ownRow->longitude() };
    if (!std::isfinite(from.latitude) || !std::isfinite(from.longitude))
        return {};
    // The order of the two points matters for the bearing: it is taken at the own node, towards
    // the node shown.
    const GeoPoint to { m_position->lat, m_position->lon };
    return distanceText(distanceKm(from, to)) + u", "_s + bearingText(bearingDeg(from, to));
}

bool NodeDetailModel::canWrite() const
{
    // An existing chat stays open for writing even when the node takes no direct messages.
    // m_hasDirectChat counts only in that case, which is why refresh() follows it only then.
    return m_row && (!directBlock(m_row).has_value() || m_hasDirectChat);
}

bool NodeDetailModel::canExchangePosition() const
{
    return radioAvailable() && m_ownRow && korvane::hasPosition(*m_ownRow);
}

bool NodeDetailModel::canGoToMap() const
{
    if (!m_row)
        return false;
    // Worked out afresh instead of taken from m_position, which follows the user's position rules;
    // the two can therefore disagree.
    const std::optional<ShownPosition> point = nodePosition(*m_row, false, {}, m_now);
    return point && std::isfinite(point->lat) && std::isfinite(point->lon);
}

QString NodeDetailModel::contactLink() const
{
    if (!m_row)
        return {};
    return contactUrl(*m_row, isOwn(), m_siteAddress).value_or(QString());
}

void NodeDetailModel::setSiteAddress(const QString& address)
{
    if (address == m_siteAddress)
        return;
    m_siteAddress = address;
    Q_EMIT changed();
}

bool NodeDetailModel::ownCardShown() const
{
    // The own card needs something to offer: broadcasting, which needs the radio, or a contact
    // link.
    return isOwn() && (m_canSend || !contactLink().isEmpty());
}

bool NodeDetailModel::ownHasPosition() const { return m_row && korvane::hasPosition(*m_row); }

// Returns null without a container or a valid number. A non-null result therefore guarantees that
// validNum() has a value, and the commands below dereference it on that ground. The broadcasts
// pass the same gate although they send no number.
std::shared_ptr<NodeActions> NodeDetailModel::actions() const
{
    if (!m_container || !validNum())
        return {};
    return m_container->read(nodeActionsProvider);
}

// The commands are dropped once started: runNodeAction keeps them running and shows their toast
// whatever becomes of the page.

void NodeDetailModel::traceroute()
{
    if (const auto commands = actions())
        runNodeAction(commands->traceroute(*validNum()), u"Трассировка отправлена — ждём ответ"_s);
}

void NodeDetailModel::exchangeNodeInfo()
{
    if (const auto commands = actions())
        runNodeAction(commands->exchangeNodeInfo(*validNum()), u"NodeInfo отправлена"_s);
}

void NodeDetailModel::exchangePosition()
{
    if (const auto commands = actions())
        runNodeAction(
            commands->exchangePosition(*validNum()), u"Позиция отправлена — ждём ответную"_s);
}

void NodeDetailModel::setFavorite(bool on)
{
    if (const auto commands = actions())
        runNodeAction(commands->setFavorite(*validNum(), on),
            on ? u"Добавлено в избранное"_s : u"Убрано из избранного"_s);
}

void NodeDetailModel::setIgnored(bool on)
{
    // Whether the radio can be used is taken at the moment of the click and handed to the command
    // as a plain value.
    if (const auto commands = actions())
        runNodeAction(commands->setIgnored(*validNum(), on, radioAvailable()),
            on ? u"Нода игнорируется"_s : u"Нода больше не игнорируется"_s);
}

void NodeDetailModel::remove()
{
    if (const auto commands = actions())
        runNodeAction(commands->remove(*validNum()), u"Нода удалена"_s);
}

void NodeDetailModel::broadcastNodeInfo()
{
    if (const auto commands = actions())
        runNodeAction(commands->broadcastNodeInfo(), u"NodeInfo отправлена в сеть"_s);
}

void NodeDetailModel::broadcastPosition()
{
    if (const auto commands = actions())
        runNodeAction(commands->broadcastPosition(), u"Позиция отправлена в сеть"_s);
}

// Only the setting is written; m_muted is not touched here but follows through the callback on
// nodeMutedProvider. No toast is shown, and saveNote() works the same way.
void NodeDetailModel::setMuted(bool on)
{
    const std::optional<quint32> num = validNum();
    if (m_container && num)
        saveSetting(*m_container, AppSettingKeys::nodeMuted(*num), on ? u"true"_s : u"false"_s);
}

void NodeDetailModel::saveNote(const QString& text)
{
    const std::optional<quint32> num = validNum();
    if (m_container && num)
        saveSetting(*m_container, AppSettingKeys::nodeNote(*num), text.trimmed());
}

void NodeDetailModel::write(AppRouter* router)
{
    const std::optional<quint32> num = validNum();
    // The condition is checked again here, so a call made while writing is not offered does
    // nothing. Node 123 leads to the chat "dm:123".
    if (router && num && canWrite())
        router->go(ChatPage::location(u"dm:"_s + QString::number(*num)));
}

void NodeDetailModel::goToMap(AppRouter* router)
{
    const std::optional<quint32> num = validNum();
    if (!router || !m_container || !num)
        return;
    // The focus is set before the navigation, so it is already in place when the map opens.
    m_container->set(mapFocusProvider, std::optional<quint32>(*num));
    router->go(u"/map"_s);
}

void NodeDetailModel::copyPublicKey()
{
    const QString key = publicKeyText();
    if (key.isEmpty())
        return;
    // The copy functions return before this point when there is nothing to copy, so the clipboard
    // keeps its content and no toast claims success.
    Clipboard::setText(key);
    nodeDetailToast(u"Ключ скопирован"_s);
}

void NodeDetailModel::copyCoordinates()
{
    if (!m_position)
        return;
    Clipboard::setText(positionTitle());
    nodeDetailToast(u"Координаты скопированы"_s);
}

void NodeDetailModel::copyContactLink()
{
    const QString link = contactLink();
    if (link.isEmpty())
        return;
    Clipboard::setText(link);
    nodeDetailToast(u"Ссылка скопирована"_s);
}

void NodeDetailModel::openInMaps()
{
    if (!m_position || !m_container)
        return;
    PlatformServices* services = m_container->read(platformServicesProvider);
    LinkOpener* opener = services ? services->linkOpener() : nullptr;
    // No services, no opener and a refused request all end in the same error toast, whereas a
    // missing position or container above ends silently.
    if (!opener || !opener->openGeo(m_position->lat, m_position->lon))
        nodeDetailToast(u"Нет программы, которая открывает карты"_s, ToastKind::Error);
}

} // namespace korvane
