#include "data/mesh/alert_settings.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    bool switchOn(const QMap<QString, QString>& settings, const QString& key)
    {
        return settings.value(key) != u"false"_s;
    }

} // namespace

bool AlertSettings::wants(AlertKind kind) const
{
    switch (kind) {
    case AlertKind::direct:
        return direct;
    case AlertKind::reaction:
        return reaction;
    case AlertKind::reply:
        return reply;
    case AlertKind::mention:
        return mention;
    }
    return false;
}

AlertSettings AlertSettings::fromSettings(const QMap<QString, QString>& settings)
{
    return {
        .direct = switchOn(settings, u"notify.direct"_s),
        .reaction = switchOn(settings, u"notify.reaction"_s),
        .reply = switchOn(settings, u"notify.reply"_s),
        .mention = switchOn(settings, u"notify.mention"_s),
    };
}

} // namespace korvane
