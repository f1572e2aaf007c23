/*
 * Reads version numbers from the start of tag-like text with one anchored pattern and compares two
 * such texts by their numbers. The comparison parses both sides with the same function, so it
 * shares its idea of what a version is.
 */
#include "core/update/version.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace korvane {

QString Version::toString() const { return u"%1.%2.%3"_s.arg(major).arg(minor).arg(patch); }

std::optional<Version> parseVersion(QStringView text)
{
    // ASCII digits only: a tag is compared with our own version, never with other scripts' digits.
    static const QRegularExpression pattern(u"^v?([0-9]+)\\.([0-9]+)(?:\\.([0-9]+))?"_s);
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    Version version;
    bool ok = true;
    version.major = match.capturedView(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    version.minor = match.capturedView(2).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    if (match.hasCaptured(3)) {
        version.patch = match.capturedView(3).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    return version;
}

bool isNewerVersion(QStringView a, QStringView b)
{
    const std::optional<Version> left = parseVersion(a);
    const std::optional<Version> right = parseVersion(b);
    // Both sides must have parsed before they are dereferenced. Equal versions give false, and so
    // do "1.4" and "1.4.0", since a missing patch reads as 0.
    return left && right && *left > *right;
}

} // namespace korvane
