/*
 * Decodes a stored traceroute row into the ways there and back, and words its state in Russian.
 * The summary first derives the status from the result and the caller's `now`, and only for an
 * answered one describes each way by its hop count. Nothing is cached, so a pending result turns
 * into an unanswered one just by being asked later.
 */
#include "data/mesh/traceroute_result.h"

#include "core/proto/message_codec.h"

#include "meshtastic/mesh.pb.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The radio's mark for a hop whose signal it could not measure.
    constexpr qint32 unknownSnr = -128;

    // The nodes `first`, every relay and `last`; hop i (from 1) takes the (i − 1)th signal value.
    template <class Relays, class Snrs>
    QList<TracerouteHop> way(quint32 first, const Relays& relays, quint32 last, const Snrs& snrs)
    {
        // Both ends are always added, so a way without relays has two entries and an empty list
        // can stand for an unknown way.
        QList<TracerouteHop> hops;
        hops.reserve(relays.size() + 2);
        hops.append({ first, std::nullopt });
        for (const quint32 relay : relays)
            hops.append({ relay, std::nullopt });
        hops.append({ last, std::nullopt });
        // The first node heard nobody, so values start at the second. With nodes 1, 5, 9 and
        // values 24, −128, node 5 gets 6.0 and node 9 none. Missing values leave a hop without
        // one; surplus values are ignored.
        for (qsizetype i = 1; i < hops.size(); ++i) {
            const qsizetype index = i - 1;
            if (index < qsizetype(snrs.size()) && snrs.Get(int(index)) != unknownSnr)
                hops[i].snr = snrs.Get(int(index)) / 4.0;
        }
        return hops;
    }

} // namespace

TracerouteResult TracerouteResult::parse(const TracerouteRecord& row, quint32 ownNum)
{
    TracerouteResult result;
    result.id = row.id();
    result.target = quint32(row.targetNum());
    result.time = row.time();
    // The data of an unanswered row is not decoded; both ways stay empty.
    if (!row.answered())
        return result;

    const auto route = proto::fromBuffer<meshtastic::RouteDiscovery>(row.data());
    result.forward = way(ownNum, route.route(), result.target, route.snr_towards());
    // Relays without signal values are what an older firmware sends when it knows no way back.
    if (!route.snr_back().empty())
        result.back = way(result.target, route.route_back(), ownNum, route.snr_back());
    result.answered = true;
    return result;
}

TraceStatus traceStatus(const TracerouteResult& result, const QDateTime& now)
{
    if (result.answered)
        return TraceStatus::answered;
    const qint64 waited = result.time.msecsTo(now);
    // At 119 999 ms the request is still pending, at 120 000 ms it is unanswered. A request time
    // later than `now` gives a negative wait and stays pending.
    if (waited >= std::chrono::milliseconds(traceAnswerWait).count())
        return TraceStatus::noAnswer;
    return TraceStatus::pending;
}

QString traceSummary(const TracerouteResult& result, const QDateTime& now)
{
    switch (traceStatus(result, now)) {
    case TraceStatus::pending:
        return u"ждём ответ"_s;
    case TraceStatus::noAnswer:
        return u"нет ответа"_s;
    case TraceStatus::answered:
        break;
    }
    QString text = u"туда "_s + hopsText(result.forward);
    if (!result.back.isEmpty())
        text += u" · обратно "_s + hopsText(result.back);
    return text;
}

QString hopsText(const QList<TracerouteHop>& hops)
{
    if (hops.size() <= 2)
        return u"напрямую"_s;
    // The two ends do not count: five nodes make 3 hops.
    const qsizetype n = hops.size() - 2;
    const qsizetype last = n % 10;
    const qsizetype lastTwo = n % 100;
    QString word = u"хопов"_s;
    // The last digit picks the form, except for 11 to 14: 1 and 21 take "хоп", 3 and 22 "хопа", 5,
    // 11 and 12 "хопов".
    if (last == 1 && lastTwo != 11)
        word = u"хоп"_s;
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        word = u"хопа"_s;
    return QString::number(n) + u' ' + word;
}

} // namespace korvane
