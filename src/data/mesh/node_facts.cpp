/*
 * Turns raw node values into the texts and grades shown for them. Each function works from its
 * arguments alone and has a result for missing or out-of-range input instead of an error. Both
 * role texts go through one lookup that splits the enum name, and the signal grade is measured
 * from the preset's limit, so changing a limit moves all the grade boundaries for that preset.
 */
#include "data/mesh/node_facts.h"

#include "core/common/number_text.h"
#include "core/proto/enum_values.h"

#include "meshtastic/config.pb.h"

#include <QStringList>

#include <array>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr qint64 secondsPerDay = 86'400;
    constexpr qint64 secondsPerHour = 3'600;

    // The role's enum name cut at "_" into capitalised words; none for an unknown number.
    std::optional<QStringList> roleWords(qint64 role)
    {
        // Checked before the narrowing to int below; otherwise 4294967296 would wrap to 0 and get
        // the name of role 0.
        if (role < std::numeric_limits<int>::min() || role > std::numeric_limits<int>::max())
            return std::nullopt;
        const auto value = proto::valueOf<meshtastic::Config_DeviceConfig_Role>(int(role));
        if (!value)
            return std::nullopt;
        QStringList words = proto::nameOf(*value).toLower().split(u'_', Qt::SkipEmptyParts);
        // The split skipped empty parts, so each word has a first character to index.
        for (QString& word : words)
            word[0] = word[0].toUpper();
        return words;
    }

} // namespace

double presetSnrLimit(const std::optional<QString>& presetName)
{
    if (!presetName)
        return -17.5;
    const QString& name = *presetName;
    if (name == u"ShortTurbo" || name == u"ShortFast")
        return -7.5;
    if (name == u"ShortSlow")
        return -10;
    if (name == u"MediumFast" || name == u"MediumTurbo")
        return -12.5;
    if (name == u"MediumSlow")
        return -15;
    if (name == u"LongSlow" || name == u"VLongSlow" || name == u"VeryLongSlow")
        return -20;
    return -17.5;
}

SignalQuality snrQuality(const std::optional<QString>& presetName, double snr)
{
    // With a limit of -17.5, an SNR of -20 leaves -2.5 and is fair, while -24 leaves -6.5 and is
    // bad. NaN fails all three comparisons and ends at none.
    const double margin = snr - presetSnrLimit(presetName);
    if (margin > 0)
        return SignalQuality::good;
    if (margin > -5.5)
        return SignalQuality::fair;
    if (margin >= -7.5)
        return SignalQuality::bad;
    return SignalQuality::none;
}

QString roleTitle(qint64 role)
{
    const auto words = roleWords(role);
    return words ? words->join(u' ') : QString::number(role);
}

QString roleName(qint64 role)
{
    const auto words = roleWords(role);
    return words ? words->join(QString()) : QString::number(role);
}

bool heardRecently(const std::optional<QDateTime>& lastHeard, const QDateTime& now)
{
    if (!lastHeard || !lastHeard->isValid())
        return false;
    // Whole hours, the fraction dropped towards zero: a time in the future gives 0 or less.
    return lastHeard->msecsTo(now) / (secondsPerHour * 1000) < 2;
}

QString uptimeText(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    // 183900 s is 2 days with 11100 s over, which is 3 hours: "2 д 3 ч", the last 5 minutes
    // dropped.
    const qint64 days = seconds / secondsPerDay;
    const qint64 hours = seconds % secondsPerDay / secondsPerHour;
    const qint64 minutes = seconds % secondsPerHour / 60;
    if (days > 0)
        return u"%1 д %2 ч"_s.arg(days).arg(hours);
    if (hours < 1)
        return u"%1 мин"_s.arg(minutes);
    return u"%1 ч %2 мин"_s.arg(hours).arg(minutes);
}

QString bearingText(double degrees)
{
    static const std::array<QString, 8> sectors { u"С"_s, u"СВ"_s, u"В"_s, u"ЮВ"_s, u"Ю"_s, u"ЮЗ"_s,
        u"З"_s, u"СЗ"_s };
    if (!std::isfinite(degrees))
        return {};
    // Adding half a sector centres each one on its direction: 350 becomes 372.5, then 12.5, which
    // is sector 0. Only the sector uses the turned angle; the printed number is the one passed in.
    double turned = std::fmod(degrees + 22.5, 360.0);
    if (turned < 0)
        turned += 360.0;
    // A tiny negative remainder plus 360 can round to exactly 360, one past the last sector.
    const auto sector = std::size_t(std::floor(turned / 45.0)) % sectors.size();
    return sectors[sector] + u' ' + formatDecimal(degrees, 0, u'.') + u'°';
}

QString shortFirmware(const QString& version)
{
    const QStringList parts = version.split(u'.');
    if (parts.size() <= 3)
        return version;
    return parts.first(3).join(u'.');
}

} // namespace korvane
