/*
 * Converts between a channel set and the text of a share link. parse() strips the wrapping,
 * decides whether the text is an address or a bare payload, takes the payload and the add flag
 * apart, then decodes base64 and the protobuf message; the stage that fails throws its own
 * ChannelLinkError. encode() goes the other way and writes one fixed form, while parse() accepts
 * several spellings of it. Both drop the LoRa settings when the add flag is set.
 */
#include "data/settings/channel_link.h"

#include "core/common/strict_base64.h"
#include "core/proto/message_codec.h"
#include "data/settings/channel_link_error.h"

#include <QStringList>
#include <QUrl>

#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString meshScheme = u"meshtastic"_s;

    // The add flag in a query-like text ("add", "add=1", "x=2&add=no"); none when the text does
    // not say. Only the first "add" parameter counts, even when its value says nothing.
    std::optional<bool> addFlagIn(QStringView text)
    {
        if (text.isEmpty())
            return std::nullopt;
        for (QStringView part : text.split(u'&')) {
            const qsizetype equals = part.indexOf(u'=');
            // Without an equals sign the index is -1 and left() returns the whole part, so a bare
            // "add" matches as well. The comparison ignores case.
            if (part.left(equals).toString().toLower() != u"add")
                continue;
            if (equals < 0)
                return true;
            QStringView rest = part.mid(equals + 1);
            // The value ends at a second equals sign, so "add=1=x" reads as 1.
            const qsizetype nextEquals = rest.indexOf(u'=');
            if (nextEquals >= 0)
                rest = rest.left(nextEquals);
            const QString value = QUrl::fromPercentEncoding(rest.toUtf8()).toLower();
            if (value == u"1" || value == u"true" || value == u"yes")
                return true;
            if (value == u"0" || value == u"false" || value == u"no")
                return false;
            // An unknown value gives no answer instead of false, which lets parse() go on to the
            // address's own query.
            return std::nullopt;
        }
        return std::nullopt;
    }

    QStringList pathSegments(const QUrl& url)
    {
        QStringList segments;
        // Split while still percent-encoded, then decoded piece by piece, so an encoded slash
        // inside a segment does not become a separator. Empty parts are skipped, which makes "/e"
        // and "/e/" equal.
        const QString path = url.path(QUrl::FullyEncoded);
        for (QStringView segment : QStringView(path).split(u'/', Qt::SkipEmptyParts))
            segments.append(QUrl::fromPercentEncoding(segment.toUtf8()));
        return segments;
    }

    bool isOnlyE(const QStringList& segments)
    {
        return segments.size() == 1 && segments.first().compare(u"e", Qt::CaseInsensitive) == 0;
    }

    bool isChannelAddress(const QUrl& url, const QString& webHost)
    {
        // A port or user information rules the address out under either scheme, before the host is
        // looked at.
        if (url.port() != -1 || url.authority(QUrl::FullyEncoded).contains(u'@'))
            return false;
        const QString scheme = url.scheme();
        const QString host = url.host(QUrl::FullyEncoded);
        const QStringList segments = pathSegments(url);
        if (scheme.compare(meshScheme, Qt::CaseInsensitive) == 0) {
            // The "e" may stand as the host, with no path after it, or as the sole path segment
            // when there is no host.
            if (!host.isEmpty())
                return host.compare(u"e", Qt::CaseInsensitive) == 0 && segments.isEmpty();
            return isOnlyE(segments);
        }
        if (scheme.compare(u"https", Qt::CaseInsensitive) == 0) {
            // With no web host configured, no https address is accepted.
            if (webHost.isEmpty())
                return false;
            const bool onHost = host.compare(webHost, Qt::CaseInsensitive) == 0
                || host.compare(u"www."_s + webHost, Qt::CaseInsensitive) == 0;
            return onHost && isOnlyE(segments);
        }
        return false;
    }

    // Base64 or base64url, padded or not, as canonical base64url.
    std::optional<QByteArray> decodePayload(QStringView payload)
    {
        QString text = payload.toString();
        text.replace(u'+', u'-').replace(u'/', u'_');
        // Restores the padding that links leave out: "AQ" becomes "AQ==". A padded text already
        // has a length divisible by 4 and is not changed. A remainder of 1 is no possible base64
        // length and is left for the strict decoder.
        switch (text.size() % 4) {
        case 2:
            text.append(u"=="_s);
            break;
        case 3:
            text.append(u'=');
            break;
        default:
            break;
        }
        return base64::decodeStrict(text, base64::Alphabet::url);
    }

} // namespace

ChannelLink ChannelLink::parse(const QString& text, const QString& webHost)
{
    QStringView rest = QStringView(text).trimmed();
    // Angle brackets, as often put around links in text, are removed singly, so one without its
    // partner is stripped too.
    if (rest.startsWith(u'<'))
        rest = rest.mid(1);
    if (rest.endsWith(u'>'))
        rest.chop(1);
    if (rest.isEmpty())
        throw ChannelLinkError::empty();

    // The starting assumption is a bare payload in replace mode; the address branch below
    // overrides both.
    QStringView payload = rest;
    bool add = false;
    const QUrl url(rest.toString(), QUrl::StrictMode);
    // A bare payload has neither scheme nor host and so skips this branch. Anything that does look
    // like an address must be a channel address and is not tried as a payload.
    if (url.isValid() && !(url.scheme().isEmpty() && url.host().isEmpty())) {
        if (!isChannelAddress(url, webHost))
            throw ChannelLinkError::notChannelLink();
        // The fragment as written: it starts at the first "#" of a valid address.
        QStringView fragment;
        if (url.hasFragment())
            fragment = rest.mid(rest.indexOf(u'#') + 1);
        // The fragment may carry its own query: in "CgM?add=true" the payload is "CgM" and the
        // rest goes to addFlagIn(). Text after a further question mark is ignored.
        const qsizetype question = fragment.indexOf(u'?');
        payload = question < 0 ? fragment : fragment.left(question);
        std::optional<bool> flag;
        if (question >= 0) {
            QStringView flagPart = fragment.mid(question + 1);
            const qsizetype second = flagPart.indexOf(u'?');
            if (second >= 0)
                flagPart = flagPart.left(second);
            flag = addFlagIn(flagPart);
        }
        // The fragment's flag has priority; the query before the "#" is consulted just when the
        // fragment gives no answer.
        if (!flag && url.hasQuery())
            flag = addFlagIn(url.query(QUrl::FullyEncoded));
        add = flag.value_or(false);
    }

    // Also reached by a valid address without a fragment, whose payload is empty.
    if (payload.isEmpty())
        throw ChannelLinkError::noData();
    // Checked before decoding, so an oversized text costs no decoding work.
    if (payload.size() > maxPayloadLength)
        throw ChannelLinkError::tooLong();
    const std::optional<QByteArray> bytes = decodePayload(payload);
    if (!bytes)
        throw ChannelLinkError::badEncoding();
    std::optional<meshtastic::ChannelSet> set
        = proto::tryFromBuffer<meshtastic::ChannelSet>(*bytes);
    if (!set)
        throw ChannelLinkError::unreadable();
    // Added channels must not change the radio's LoRa settings, even if the link carries some.
    if (add)
        set->clear_lora_config();
    return ChannelLink { std::move(*set), add };
}

QString ChannelLink::encode(const meshtastic::ChannelSet& set, bool add, const QString& webHost)
{
    meshtastic::ChannelSet copy = set;
    if (add)
        copy.clear_lora_config();
    // The URL alphabet without padding keeps "+", "/" and "=" out of the fragment; decodePayload()
    // puts the padding back.
    const QByteArray payload = proto::toBuffer(copy).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QString link = webHost.isEmpty() ? meshScheme + u"://e/"_s : prefix(webHost);
    // The flag goes before the "#", so parse() finds it in the address's query and the fragment
    // holds the payload alone.
    if (add)
        link += u"?add=true"_s;
    return link + u'#' + QString::fromLatin1(payload);
}

QString ChannelLink::prefix(const QString& webHost) { return u"https://"_s + webHost + u"/e/"_s; }

} // namespace korvane
