/*
 * Decides which nodes are listed and in what order, and turns the filter into JSON text and back.
 * A list goes through one prepared matcher and the area test, then each kept node is reduced to
 * its sort key, sorted, and copied into the result; the own node skips both tests. Encoding and
 * decoding share the name tables and must agree on the keys, while the search text stays out of
 * the stored form. Nothing here keeps state between calls: the current time, the area and the own
 * node's number come in as arguments.
 */
#include "data/mesh/node_filter.h"

#include "core/common/json_object_writer.h"
#include "core/proto/mesh.h"
#include "data/database/nodes_table.h"
#include "data/mesh/node_position.h"

#include "meshtastic/config.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The first pair is the fallback in both directions, so it has to stay the same as the default
    // of the filter's source field. The texts are the stored form; changing one makes saved
    // filters fall back to the first value.
    constexpr std::array sourceNames {
        std::pair { NodeSource::all, "all"_L1 },
        std::pair { NodeSource::radio, "radio"_L1 },
        std::pair { NodeSource::mirror, "mirror"_L1 },
    };
    // As above, the first pair must remain the default sort order.
    constexpr std::array sortNames {
        std::pair { NodeSort::lastHeard, "lastHeard"_L1 },
        std::pair { NodeSort::name, "name"_L1 },
        std::pair { NodeSort::snr, "snr"_L1 },
        std::pair { NodeSort::hops, "hops"_L1 },
    };

    template <class Enum, std::size_t N>
    QLatin1StringView nameOf(
        const std::array<std::pair<Enum, QLatin1StringView>, N>& names, Enum value)
    {
        for (const auto& [candidate, name] : names) {
            if (candidate == value)
                return name;
        }
        // Reached only by a value that has no pair in the table, so a new enumerator without one
        // would be stored under the default's name.
        return names.front().second;
    }

    // The value whose name is the stored text; anything else (another text, another kind of
    // value) gives the first, the default.
    template <class Enum, std::size_t N>
    Enum valueNamed(
        const std::array<std::pair<Enum, QLatin1StringView>, N>& names, const QJsonValue& stored)
    {
        if (stored.isString()) {
            const QString text = stored.toString();
            for (const auto& [value, name] : names) {
                if (text == name)
                    return value;
            }
        }
        return names.front().first;
    }

    // A JSON number without a fraction that fits an int. Hours and hop counts outside that range
    // mean nothing, and keeping them would overflow the arithmetic on them.
    std::optional<int> wholeNumber(const QJsonValue& value)
    {
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        // The range is tested before the cast because converting a double that does not fit an int
        // is undefined. 24.0 gives 24, while 24.5 and 3e9 give nothing.
        if (!std::isfinite(number) || std::trunc(number) != number
            || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(number);
    }

    // An optional whole number stored under `key`: null gives absent, a missing key gives
    // `missing`; false when the value is of any other kind.
    bool readOptionalNumber(const QJsonObject& json, QLatin1StringView key,
        std::optional<int> missing, std::optional<int>& out)
    {
        // Missing and null are kept apart because they can mean different things: for the online
        // hours a missing key stands for 24, while null stands for no time limit.
        const auto found = json.constFind(key);
        if (found == json.constEnd()) {
            out = missing;
            return true;
        }
        if (found->isNull()) {
            out = std::nullopt;
            return true;
        }
        out = wholeNumber(*found);
        return out.has_value();
    }

    // Absent is written as an explicit null, not left out, since a missing "onlineHours" would be
    // read back as 24 hours.
    QJsonValue optionalNumberJson(std::optional<int> value)
    {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    }

    // Serves both the search and the name order of nodes without a long name. The search compares
    // it with a lower-cased needle without folding it first, so finding letters depends on the
    // case nodeIdString writes.
    QString filterIdText(qint64 num) { return proto::nodeIdString(static_cast<quint32>(num)); }

    // The filter's rules with the search text prepared once for many nodes.
    class Matcher {
    public:
        Matcher(const NodeFilter& filter, const QDateTime& now)
            : m_filter(filter)
            , m_needle(filter.query().trimmed().toLower())
            , m_nowMs(now.toMSecsSinceEpoch())
        {
        }

        bool operator()(const Node& node) const
        {
            // A hit in any one of the long name, short name or id is enough; an empty or blank
            // search skips the test.
            if (!m_needle.isEmpty() && !node.longName().toLower().contains(m_needle)
                && !node.shortName().toLower().contains(m_needle)
                && !filterIdText(node.num()).contains(m_needle))
                return false;
            // The two origins do not exclude each other: a node that is both on the radio and on
            // the mirror passes either choice.
            if ((m_filter.source() == NodeSource::radio && !node.onRadio())
                || (m_filter.source() == NodeSource::mirror && !node.onMirror()))
                return false;
            if (const auto hours = m_filter.onlineHours()) {
                const auto& lastHeard = node.lastHeard();
                // A node never heard fails as soon as a limit is set. Exactly 24 hours ago still
                // passes a limit of 24, and a time in the future gives a negative age and passes
                // too. The product is computed in 64 bits because in int it would overflow from
                // 597 hours on.
                if (!lastHeard
                    || m_nowMs - lastHeard->toMSecsSinceEpoch() > qint64(*hours) * 3600 * 1000)
                    return false;
            }
            if ((m_filter.favoritesOnly() && !node.isFavorite())
                || (m_filter.hideMqtt() && node.viaMqtt())
                || (!m_filter.showIgnored() && node.isIgnored()))
                return false;
            if (const auto maxHops = m_filter.maxHops()) {
                // An unknown hop count fails any limit, since it can't be shown to lie within it.
                // A limit of 0 keeps only nodes with a count of 0.
                if (!node.hopsAway() || *node.hopsAway() > *maxHops)
                    return false;
            }
            if (!m_filter.roles().isEmpty() && !m_filter.roles().contains(node.role()))
                return false;
            // A key that is present but empty counts as no key.
            if (m_filter.encryptedOnly() && (!node.publicKey() || node.publicKey()->isEmpty()))
                return false;
            if (m_filter.signedOnly() && !node.hasXeddsaSigned())
                return false;
            return true;
        }

    private:
        // Held by reference, so the filter must outlive the matcher. Both users build it from
        // *this as a local or temporary and drop it before they return.
        const NodeFilter& m_filter;
        QString m_needle;
        qint64 m_nowMs;
    };

    // One kept node with the values it sorts by, taken out once rather than in every comparison.
    struct SortEntry {
        // Points into the list given to apply, which must stay unchanged until the result has been
        // copied out.
        const Node* node = nullptr;
        bool own = false;
        bool favorite = false;
        // Of this and the next three fields, only the one for the chosen sort order is filled; the
        // others keep their empty value.
        std::optional<qint64> lastHeardMs {};
        QString name {};
        std::optional<double> snr {};
        std::optional<qint64> hops {};
    };

    // Missing values go last whichever way the present ones are ordered; -1, 0 or 1 like a
    // three-way comparison, negative when `a` comes first.
    template <class T, class Before>
    int compareOptional(const std::optional<T>& a, const std::optional<T>& b, Before before)
    {
        // One value present: that side comes first. Both missing: equal, which leaves the order to
        // the stable sort.
        if (!a || !b)
            return a ? -1 : (b ? 1 : 0);
        if (before(*a, *b))
            return -1;
        if (before(*b, *a))
            return 1;
        return 0;
    }

    int compareBy(NodeSort sort, const SortEntry& a, const SortEntry& b)
    {
        // Latest time and highest SNR come first, but fewest hops: SNR 7 goes before -3, and 2
        // hops before 5. Names ascend and need no rule for missing values, as an empty long name
        // was already replaced by the id.
        switch (sort) {
        case NodeSort::lastHeard:
            return compareOptional(a.lastHeardMs, b.lastHeardMs, std::greater<> {});
        case NodeSort::name:
            return a.name < b.name ? -1 : (b.name < a.name ? 1 : 0);
        case NodeSort::snr:
            return compareOptional(a.snr, b.snr, std::greater<> {});
        case NodeSort::hops:
            return compareOptional(a.hops, b.hops, std::less<> {});
        }
        return 0;
    }

} // namespace

bool NodeFilter::active() const
{
    // The tests on the optional fields are about presence: a hop limit of 0 counts as active, and
    // so does having no online limit, because absent differs from the default 24.
    return m_source != NodeSource::all || m_onlineHours != defaultOnlineHours || m_favoritesOnly
        || m_hideMqtt || m_showIgnored || m_maxHops || !m_roles.isEmpty() || m_encryptedOnly
        || m_signedOnly;
}

NodeFilter NodeFilter::copyWith(const Changes& changes) const
{
    // A new field needs its own line below, or a change to it would be silently lost.
    NodeFilter copy = *this;
    copy.m_query = changes.query.value_or(m_query);
    copy.m_source = changes.source.value_or(m_source);
    // value_or opens only the outer optional. An empty outer one keeps the current hours; an outer
    // one holding an empty inner one removes the limit. Assigning plain std::nullopt therefore
    // changes nothing.
    copy.m_onlineHours = changes.onlineHours.value_or(m_onlineHours);
    copy.m_favoritesOnly = changes.favoritesOnly.value_or(m_favoritesOnly);
    copy.m_hideMqtt = changes.hideMqtt.value_or(m_hideMqtt);
    copy.m_showIgnored = changes.showIgnored.value_or(m_showIgnored);
    copy.m_maxHops = changes.maxHops.value_or(m_maxHops);
    copy.m_roles = changes.roles.value_or(m_roles);
    copy.m_encryptedOnly = changes.encryptedOnly.value_or(m_encryptedOnly);
    copy.m_signedOnly = changes.signedOnly.value_or(m_signedOnly);
    copy.m_sort = changes.sort.value_or(m_sort);
    return copy;
}

bool NodeFilter::matches(const Node& node, const QDateTime& now) const
{
    // Applies neither the area nor the exception for the own node; those belong to apply. The
    // search text is prepared anew on each call, so apply suits whole lists better.
    return Matcher(*this, now)(node);
}

QList<Node> NodeFilter::apply(const QList<Node>& nodes, const std::optional<NodeArea>& area,
    bool correction, std::optional<qint64> ownNum, const JammerZones& zones,
    const QDateTime& now) const
{
    const Matcher matcher(*this, now);
    const auto inArea = [&](const Node& node) {
        if (!area)
            return true;
        // The distance is taken from the position nodePosition works out with the correction and
        // the zones. A node exactly `km` away still counts as inside.
        const auto position = nodePosition(node, correction, zones, now);
        return !position
            || distanceKm(area->center, GeoPoint { position->lat, position->lon }) <= area->km;
    };

    std::vector<SortEntry> kept;
    kept.reserve(nodes.size());
    for (const Node& node : nodes) {
        const bool own = ownNum && node.num() == *ownNum;
        // The matcher runs first, so a position and distance are worked out only for nodes that
        // passed the other rules.
        if (!own && !(matcher(node) && inArea(node)))
            continue;
        SortEntry entry { .node = &node, .own = own, .favorite = node.isFavorite() };
        switch (m_sort) {
        case NodeSort::lastHeard:
            if (node.lastHeard())
                entry.lastHeardMs = node.lastHeard()->toMSecsSinceEpoch();
            break;
        case NodeSort::name:
            // Lower-cased so that the order ignores case; a node without a long name is placed by
            // its id text.
            entry.name = node.longName().isEmpty() ? filterIdText(node.num()) : node.longName().toLower();
            break;
        case NodeSort::snr:
            // NaN would break the ordering the sort relies on; it carries no value either.
            if (node.snr() && !std::isnan(*node.snr()))
                entry.snr = node.snr();
            break;
        case NodeSort::hops:
            entry.hops = node.hopsAway();
            break;
        }
        kept.push_back(std::move(entry));
    }

    // Stable, so nodes alike in every key keep the order they came in (the query's order).
    std::stable_sort(kept.begin(), kept.end(), [this](const SortEntry& a, const SortEntry& b) {
        // Own node, then favourites, then the chosen key: a favourite heard yesterday stands above
        // another node heard a minute ago. Each step must treat a and b symmetrically, or the
        // comparison stops being a valid ordering for the sort.
        if (a.own != b.own)
            return a.own;
        if (a.favorite != b.favorite)
            return a.favorite;
        return compareBy(m_sort, a, b) < 0;
    });

    QList<Node> listed;
    listed.reserve(qsizetype(kept.size()));
    for (const SortEntry& entry : kept)
        listed.append(*entry.node);
    return listed;
}

QString NodeFilter::encode() const
{
    // A QSet has no defined iteration order. Sorting the roles makes equal sets give the same
    // text, so {5, 2} is written as [2,5].
    QList<qint64> roles(m_roles.cbegin(), m_roles.cend());
    std::sort(roles.begin(), roles.end());
    QJsonArray rolesJson;
    for (const qint64 role : std::as_const(roles))
        rolesJson.append(role);
    // The keys must match the ones decode looks up. The sort order is stored as well, though
    // active() does not count it.
    return QString::fromUtf8(JsonObjectWriter()
                                 .add(u"source", nameOf(sourceNames, m_source))
                                 .add(u"onlineHours", optionalNumberJson(m_onlineHours))
                                 .add(u"favoritesOnly", m_favoritesOnly)
                                 .add(u"hideMqtt", m_hideMqtt)
                                 .add(u"showIgnored", m_showIgnored)
                                 .add(u"maxHops", optionalNumberJson(m_maxHops))
                                 .add(u"roles", rolesJson)
                                 .add(u"encryptedOnly", m_encryptedOnly)
                                 .add(u"signedOnly", m_signedOnly)
                                 .add(u"sort", nameOf(sortNames, m_sort))
                                 .toJson());
}

NodeFilter NodeFilter::decode(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject json = document.object();

    NodeFilter filter;
    // An unknown source or sort name resets only that field, unlike the numbers below.
    filter.m_source = valueNamed(sourceNames, json.value("source"_L1));
    filter.m_sort = valueNamed(sortNames, json.value("sort"_L1));
    // A wrong kind of number discards everything read so far: with "onlineHours" at 12.5 the
    // result is the plain default filter, even if the source was readable.
    if (!readOptionalNumber(json, "onlineHours"_L1, defaultOnlineHours, filter.m_onlineHours)
        || !readOptionalNumber(json, "maxHops"_L1, std::nullopt, filter.m_maxHops))
        return {};
    // A missing key or a value that isn't a boolean reads as false, which is also the default of
    // all five flags.
    const auto isTrue = [&json](QLatin1StringView key) {
        const QJsonValue value = json.value(key);
        return value.isBool() && value.toBool();
    };
    filter.m_favoritesOnly = isTrue("favoritesOnly"_L1);
    filter.m_hideMqtt = isTrue("hideMqtt"_L1);
    filter.m_showIgnored = isTrue("showIgnored"_L1);
    filter.m_encryptedOnly = isTrue("encryptedOnly"_L1);
    filter.m_signedOnly = isTrue("signedOnly"_L1);

    const QJsonValue roles = json.value("roles"_L1);
    if (roles.isArray()) {
        // Elements that aren't whole numbers are skipped one by one, and duplicates merge in the
        // set.
        for (const QJsonValue role : roles.toArray()) {
            if (const auto number = wholeNumber(role))
                filter.m_roles.insert(*number);
        }
    } else if (!roles.isUndefined() && !roles.isNull()) {
        // Missing or null roles leave the set empty, meaning every role; any other kind that isn't
        // an array gives the default filter.
        return {};
    }
    return filter;
}

QList<qint64> roleChoices(const QSet<qint64>& selected, const QSet<qint64>& knownRoles)
{
    using Role = meshtastic::Config_DeviceConfig_Role;
    // These twelve are offered whatever the arguments hold. Other numbers in `selected` or
    // `knownRoles`, apart from the one handled below, add no entry.
    QList<qint64> choices { Role::Config_DeviceConfig_Role_CLIENT,
        Role::Config_DeviceConfig_Role_CLIENT_MUTE, Role::Config_DeviceConfig_Role_CLIENT_HIDDEN,
        Role::Config_DeviceConfig_Role_CLIENT_BASE, Role::Config_DeviceConfig_Role_TRACKER,
        Role::Config_DeviceConfig_Role_LOST_AND_FOUND, Role::Config_DeviceConfig_Role_SENSOR,
        Role::Config_DeviceConfig_Role_TAK, Role::Config_DeviceConfig_Role_TAK_TRACKER,
        Role::Config_DeviceConfig_Role_REPEATER, Role::Config_DeviceConfig_Role_ROUTER,
        Role::Config_DeviceConfig_Role_ROUTER_LATE };
    // The router-client role is no longer offered; a filter that still holds it must show it so
    // that the user can drop it, and nodes that still run it can be picked out.
    if (selected.contains(Role::Config_DeviceConfig_Role_ROUTER_CLIENT)
        || knownRoles.contains(Role::Config_DeviceConfig_Role_ROUTER_CLIENT))
        choices.append(Role::Config_DeviceConfig_Role_ROUTER_CLIENT);
    return choices;
}

} // namespace korvane
