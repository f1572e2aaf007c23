#include "app/route_table.h"

#include "data/mesh/telemetry_kind.h"
#include "data/settings/channel_edit.h"

#include <QStringDecoder>
#include <QUrlQuery>

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    enum Branch { chatBranch, nodesBranch, mapBranch, connectionBranch, settingsBranch };

    RouteSpec spec(QString pattern, QString view, int branch, QString parent = {},
        PageKind kind = PageKind::standard, QVariantMap fixed = {})
    {
        return RouteSpec { std::move(pattern), std::move(view), kind, branch, std::move(fixed),
            std::move(parent) };
    }

    // The settings children in the order the settings branch declares them; the 23 radio
    // sections all open the one section editor with their section description.
    struct SettingsChild {
        const char16_t* path;
        const char16_t* view; // null for a radio section
        const char16_t* section = nullptr;
        bool module = false;
    };

    constexpr SettingsChild settingsChildren[] = {
        { u"app", u"AppSettingsPage" },
        { u"user", u"UserConfigPage" },
        { u"lora", nullptr, u"loraSpec" },
        { u"channels", u"ChannelsPage" },
        { u"device", nullptr, u"deviceSpec" },
        { u"position", nullptr, u"positionSpec" },
        { u"power", nullptr, u"powerSpec" },
        { u"network", nullptr, u"networkSpec" },
        { u"bluetooth", nullptr, u"bluetoothSpec" },
        { u"security", nullptr, u"securitySpec" },
        { u"serial", nullptr, u"serialSpec", true },
        { u"external-notification", nullptr, u"externalNotificationSpec", true },
        { u"store-forward", nullptr, u"storeForwardSpec", true },
        { u"range-test", nullptr, u"rangeTestSpec", true },
        { u"telemetry", nullptr, u"telemetrySpec", true },
        { u"canned-messages", nullptr, u"cannedMessageSpec", true },
        { u"audio", nullptr, u"audioSpec", true },
        { u"remote-hardware", nullptr, u"remoteHardwareSpec", true },
        { u"neighbor-info", nullptr, u"neighborInfoSpec", true },
        { u"ambient-lighting", nullptr, u"ambientLightingSpec", true },
        { u"detection-sensor", nullptr, u"detectionSensorSpec", true },
        { u"pax-counter", nullptr, u"paxCounterSpec", true },
        { u"tak", nullptr, u"takSpec", true },
        { u"traffic-management", nullptr, u"trafficManagementSpec", true },
        { u"mqtt", nullptr, u"mqttSpec", true },
        { u"display", nullptr, u"displaySpec" },
        { u"admin", u"AdministrationPage" },
        { u"backup", u"BackupPage" },
        { u"data", u"DataSettingsPage" },
        { u"mirror", u"MirrorSettingsPage" },
        { u"message-filter", u"MessageFilterPage" },
        { u"report", u"ReportPage" },
    };

    QList<RouteSpec> buildRoutes()
    {
        QList<RouteSpec> routes;
        routes << spec(u"/chat"_s, u"ChatPage"_s, chatBranch)
               << spec(u"/chat/:id"_s, u"ChatPage"_s, chatBranch, u"/chat"_s, PageKind::split)
               << spec(u"/nodes"_s, u"NodesPage"_s, nodesBranch)
               << spec(u"/nodes/:num"_s, u"NodesPage"_s, nodesBranch, u"/nodes"_s, PageKind::split)
               << spec(u"/map"_s, u"MapPage"_s, mapBranch)
               << spec(u"/connection"_s, u"ConnectionPage"_s, connectionBranch)
               << spec(u"/connection/journal"_s, u"JournalPage"_s, connectionBranch,
                      u"/connection"_s)
               << spec(u"/settings"_s, u"SettingsPage"_s, settingsBranch);
        for (const SettingsChild& child : settingsChildren) {
            const QString pattern = u"/settings/"_s + QString::fromUtf16(child.path);
            if (child.view) {
                routes << spec(
                    pattern, QString::fromUtf16(child.view), settingsBranch, u"/settings"_s);
            } else {
                routes << spec(pattern, u"ConfigSectionPage"_s, settingsBranch, u"/settings"_s,
                    PageKind::standard,
                    { { u"section"_s, QString::fromUtf16(child.section) },
                        { u"message"_s, child.module ? u"ModuleConfig"_s : u"Config"_s } });
            }
            if (child.path == std::u16string_view(u"app")) {
                routes << spec(u"/settings/app/area"_s, u"AreaPickerPage"_s, settingsBranch,
                    u"/settings/app"_s, PageKind::slideFromEnd);
            } else if (child.path == std::u16string_view(u"channels")) {
                routes << spec(u"/settings/channels/share"_s, u"ChannelSharePage"_s, settingsBranch,
                    u"/settings/channels"_s)
                       << spec(u"/settings/channels/import"_s, u"ChannelImportPage"_s,
                              settingsBranch, u"/settings/channels"_s)
                       << spec(u"/settings/channels/:index"_s, u"ChannelEditPage"_s, settingsBranch,
                              u"/settings/channels"_s);
            }
        }
        const int root = RouteSpec::rootNavigator;
        routes << spec(u"/node/:num"_s, u"NodeDetailPage"_s, root, {}, PageKind::standard,
            { { u"ownPage"_s, true } })
               << spec(u"/node/:num/telemetry/:kind"_s, u"TelemetryPage"_s, root, u"/node/:num"_s)
               << spec(u"/node/:num/traceroutes"_s, u"TracerouteLogPage"_s, root, u"/node/:num"_s)
               << spec(u"/traceroute/:id"_s, u"TraceroutePage"_s, root);
        return routes;
    }

    QList<QStringView> segmentsOf(QStringView path)
    {
        QList<QStringView> segments;
        for (const QStringView part : path.mid(1).split(u'/'))
            segments << part;
        return segments;
    }

    // A decimal number of at most `max` written with digits only (no sign, no exponent).
    std::optional<quint64> decimal(QStringView text, quint64 max)
    {
        if (text.isEmpty() || text.size() > 20)
            return std::nullopt;
        quint64 value = 0;
        for (const QChar c : text) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            const quint64 digit = c.unicode() - u'0';
            if (digit > max || value > (max - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
        return value;
    }

    // Checks the parameter `name` of a route with view `view` and adds it to `arguments`.
    bool takeParameter(
        QStringView name, const QString& view, const QString& value, QVariantMap& arguments)
    {
        if (name == u"id" && view == u"ChatPage") {
            if (value.isEmpty())
                return false;
            arguments.insert(u"chatId"_s, value);
            return true;
        }
        if (name == u"id") {
            const auto id
                = decimal(value, static_cast<quint64>(std::numeric_limits<qint64>::max()));
            if (!id)
                return false;
            arguments.insert(u"tracerouteId"_s, static_cast<qint64>(*id));
            return true;
        }
        if (name == u"num") {
            const auto num = decimal(value, std::numeric_limits<quint32>::max());
            if (!num)
                return false;
            arguments.insert(u"nodeNum"_s, static_cast<quint32>(*num));
            return true;
        }
        if (name == u"index") {
            const auto index = decimal(value, ChannelEdit::slotCount - 1);
            if (!index)
                return false;
            arguments.insert(u"channelIndex"_s, static_cast<int>(*index));
            return true;
        }
        if (name == u"kind") {
            if (!telemetryKindFromName(value))
                return false;
            arguments.insert(u"telemetryKind"_s, value);
            return true;
        }
        return false;
    }

    std::optional<QString> decodeQueryPart(QStringView part)
    {
        QString spaced = part.toString();
        spaced.replace(u'+', u' ');
        return RouteTable::decodeSegment(spaced);
    }

    // The first value of `key` in the query text, decoded; none when absent or broken.
    std::optional<QString> queryValue(QStringView query, QStringView key)
    {
        for (const QStringView pair : query.split(u'&')) {
            const qsizetype equals = pair.indexOf(u'=');
            const QStringView rawKey = equals < 0 ? pair : pair.left(equals);
            const auto decodedKey = decodeQueryPart(rawKey);
            if (!decodedKey || *decodedKey != key)
                continue;
            return equals < 0 ? std::optional<QString>(QString())
                              : decodeQueryPart(pair.mid(equals + 1));
        }
        return std::nullopt;
    }

} // namespace

const QList<RouteSpec>& RouteTable::routes()
{
    static const QList<RouteSpec> table = buildRoutes();
    return table;
}

const RouteSpec* RouteTable::find(QStringView pattern)
{
    for (const RouteSpec& route : routes()) {
        if (route.pattern == pattern)
            return &route;
    }
    return nullptr;
}

std::optional<QString> RouteTable::decodeSegment(QStringView segment)
{
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    const QByteArray raw = segment.toUtf8();
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            bytes += raw[i];
            continue;
        }
        if (i + 2 >= raw.size())
            return std::nullopt;
        const int high = hexValue(raw[i + 1]);
        const int low = hexValue(raw[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

std::optional<RouteMatch> RouteTable::match(QStringView location)
{
    QStringView rest = location;
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest = rest.left(hash);
    const QString given = rest.toString();
    QStringView query;
    if (const qsizetype mark = rest.indexOf(u'?'); mark >= 0) {
        query = rest.mid(mark + 1);
        rest = rest.left(mark);
    }
    if (!rest.startsWith(u'/'))
        return std::nullopt;
    if (rest.size() > 1 && rest.endsWith(u'/'))
        rest.chop(1);
    const QList<QStringView> segments = segmentsOf(rest);

    for (const RouteSpec& route : routes()) {
        const QList<QStringView> parts = segmentsOf(route.pattern);
        if (parts.size() != segments.size())
            continue;
        QVariantMap arguments = route.fixedArguments;
        bool fits = true;
        for (qsizetype i = 0; i < parts.size() && fits; ++i) {
            if (!parts[i].startsWith(u':')) {
                fits = parts[i] == segments[i];
                continue;
            }
            const auto value = decodeSegment(segments[i]);
            fits = value && takeParameter(parts[i].mid(1), route.view, *value, arguments);
        }
        if (!fits)
            continue;
        if (route.view == u"ChannelEditPage")
            arguments.insert(u"isNew"_s, queryValue(query, u"new") == u"1"_s);

        RouteMatch match { &route, given, rest.toString(), std::move(arguments), {} };
        for (const RouteSpec* parent = find(route.parent); parent; parent = find(parent->parent)) {
            const qsizetype depth = segmentsOf(parent->pattern).size();
            QStringList kept;
            for (qsizetype i = 0; i < depth; ++i)
                kept << segments[i].toString();
            match.parents.prepend(u"/"_s + kept.join(u'/'));
        }
        return match;
    }
    return std::nullopt;
}

} // namespace korvane
