/*
 * Finds web addresses in message text and decides which of them point to an image on a configured
 * host. splitLinks matches candidates, cuts trailing punctuation and parses the rest;
 * imagePreviews runs its link segments through imagePreview, which checks scheme, host and path.
 * vokImageId builds on the same check, so an id is given only for an address that also has a
 * preview. The patterns and the configured hosts are created on first use and then shared as
 * constants.
 */
#include "core/geo/links.h"

#include "core/geo/link_build_settings.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Matches generously, up to whitespace, an angle bracket or a double quote; trimmedLength and
    // parseAddress then narrow the match down.
    const QRegularExpression& urlPattern()
    {
        static const QRegularExpression pattern(uR"((?:https?://|www\.)[^\s<>"]+)"_s,
            QRegularExpression::CaseInsensitiveOption
                | QRegularExpression::UseUnicodePropertiesOption);
        return pattern;
    }

    const QRegularExpression& vokIdPattern()
    {
        static const QRegularExpression pattern(u"^/[A-Za-z0-9]{7}$"_s);
        return pattern;
    }

    // Only a single path segment is accepted, as the name may hold neither a slash nor a further
    // dot.
    const QRegularExpression& projectFilePattern()
    {
        static const QRegularExpression pattern(uR"(^/[A-Za-z0-9_-]+\.(png|jpe?g|webp|gif)$)"_s,
            QRegularExpression::CaseInsensitiveOption);
        return pattern;
    }

    bool isTrailingPunctuation(QChar c)
    {
        switch (c.unicode()) {
        case u'.':
        case u',':
        case u';':
        case u':':
        case u'!':
        case u'?':
        case u')':
        case u']':
        case u'}':
        case u'»':
        case u'\'':
        case u'"':
            return true;
        default:
            return false;
        }
    }

    // Length of the candidate once trailing punctuation is cut. The parentheses are counted once
    // and kept up to date, so a candidate ending in thousands of ")" stays linear.
    qsizetype trimmedLength(QStringView candidate)
    {
        // For "a_(b))." there is one "(" and two ")". The dot goes first, then one ")" because 1 <
        // 2; now the counts are equal and the loop stops at "a_(b)".
        qsizetype open = candidate.count(u'(');
        qsizetype close = candidate.count(u')');
        qsizetype length = candidate.size();
        while (length > 0) {
            const QChar last = candidate[length - 1];
            if (!isTrailingPunctuation(last))
                break;
            if (last == u')') {
                // A balanced "(...)" ending, as in wiki links, belongs to the address.
                if (open >= close)
                    break;
                --close;
            }
            --length;
        }
        return length;
    }

    std::optional<QUrl> parseAddress(QStringView written)
    {
        QString text = written.toString();
        if (text.startsWith(u"www."_s, Qt::CaseInsensitive))
            text.prepend(u"https://"_s);
        const QUrl url(text, QUrl::TolerantMode);
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        return url;
    }

} // namespace

// Lower-cased here because imagePreview lower-cases only the host of the address. Hosts passed in
// by a caller must be lower case too, or they match nothing.
const ImageHosts& ImageHosts::configured()
{
    static const ImageHosts hosts { QString::fromUtf8(KORVANE_IMAGE_SERVICE_HOST).toLower(),
        QString::fromUtf8(KORVANE_PROJECT_IMAGE_HOST).toLower() };
    return hosts;
}

QList<LinkSegment> splitLinks(const QString& text)
{
    QList<LinkSegment> segments;
    qsizetype plainStart = 0;
    auto it = urlPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        const QStringView written
            = QStringView(text).mid(start, trimmedLength(match.capturedView()));
        auto address = parseAddress(written);
        // plainStart is left as it is, so the rejected candidate joins the next plain segment or
        // the tail.
        if (!address)
            continue; // stays in the surrounding plain text
        if (start > plainStart)
            segments.append({ std::nullopt, text.mid(plainStart, start - plainStart) });
        segments.append({ std::move(address), written.toString() });
        // Counts from the trimmed link, not from the whole match, so the punctuation cut off opens
        // the next plain segment. Joined together, the segment texts give the body back unchanged.
        plainStart = start + written.size();
    }
    if (plainStart < text.size())
        segments.append({ std::nullopt, text.mid(plainStart) });
    return segments;
}

std::optional<QUrl> imagePreview(const QUrl& address, const ImageHosts& hosts)
{
    const QString scheme = address.scheme().toLower();
    if ((scheme != u"http"_s && scheme != u"https"_s) || address.hasQuery()
        || address.hasFragment())
        return std::nullopt;
    const QString host = address.host().toLower();
    // The encoded path, so that "%41" never passes for a letter.
    const QString path = address.path(QUrl::FullyEncoded);
    // Without the isEmpty test an unset host would equal the empty host of an address that has
    // none.
    const bool isServiceImage = !hosts.serviceHost.isEmpty() && host == hosts.serviceHost
        && vokIdPattern().match(path).hasMatch();
    const bool isProjectImage = !hosts.projectHost.isEmpty() && host == hosts.projectHost
        && projectFilePattern().match(path).hasMatch();
    if (!isServiceImage && !isProjectImage)
        return std::nullopt;
    // The http and https forms of an address come out equal, which lets imagePreviews drop the
    // second as a duplicate.
    QUrl secure = address;
    secure.setScheme(u"https"_s);
    return secure;
}

QList<QUrl> imagePreviews(const QString& text, const ImageHosts& hosts)
{
    constexpr qsizetype maxPreviews = 3;
    QList<QUrl> previews;
    for (const LinkSegment& segment : splitLinks(text)) {
        if (!segment.address)
            continue;
        auto preview = imagePreview(*segment.address, hosts);
        // Duplicates are skipped before counting, so a repeated image does not use up one of the
        // three places.
        if (!preview || previews.contains(*preview))
            continue;
        previews.append(std::move(*preview));
        if (previews.size() == maxPreviews)
            break;
    }
    return previews;
}

std::optional<QString> vokImageId(const QUrl& address, const ImageHosts& hosts)
{
    // The host is compared first because imagePreview accepts project images as well, and those
    // have a file name instead of an id.
    if (hosts.serviceHost.isEmpty() || address.host().toLower() != hosts.serviceHost
        || !imagePreview(address, hosts))
        return std::nullopt;
    // Drops the leading slash: "/aB3dE7x" gives "aB3dE7x".
    return address.path(QUrl::FullyEncoded).mid(1);
}

} // namespace korvane
