/*
 * Reads numbers out of a dot-separated version text and compares them with a minimum of the 2.x
 * line. firmwareAtLeast() gets its numbers from firmwareVersionPart(), where an unusable part
 * becomes 0, so a text without a readable major fails the test.
 */
#include "data/settings/firmware_version.h"

#include <QList>

#include <algorithm>

namespace korvane {

qint64 firmwareVersionPart(QStringView firmware, int index)
{
    const QList<QStringView> parts = firmware.split(u'.');
    if (index < 0 || index >= parts.size())
        return 0;
    const QStringView part = parts.at(index);
    // toLongLong alone would take " 8" and "+8"; a version part is digits and nothing else.
    const bool digitsOnly = !part.isEmpty()
        && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digitsOnly)
        return 0;
    bool ok = false;
    const qint64 number = part.toLongLong(&ok);
    return ok ? number : 0;
}

bool firmwareAtLeast(QStringView firmware, int minor, int patch)
{
    const qint64 major = firmwareVersionPart(firmware, 0);
    if (major > 2)
        return true;
    if (major < 2)
        return false;
    const qint64 ownMinor = firmwareVersionPart(firmware, 1);
    // "2.7.18" against 7 and 13: the minors are equal, so 18 >= 13 decides.
    return ownMinor > minor || (ownMinor == minor && firmwareVersionPart(firmware, 2) >= patch);
}

} // namespace korvane
