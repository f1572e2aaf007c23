/*
 * Holds a broker's host and password, lowering the host's case on construction; the build's own
 * broker is created on the first request and shared from then on.
 */
#include "core/common/public_broker.h"

#include "core/common/public_broker_settings.h"

using namespace Qt::StringLiterals;

namespace korvane {

PublicBroker::PublicBroker(QString host, QString password)
    : m_host(std::move(host).toLower())
    , m_password(std::move(password))
{
}

const PublicBroker& PublicBroker::fromBuild()
{
    static const PublicBroker broker(QString::fromUtf8(KORVANE_PUBLIC_BROKER_HOST),
        QString::fromUtf8(KORVANE_PUBLIC_BROKER_PASSWORD));
    return broker;
}

QString PublicBroker::user() { return u"meshdev"_s; }

bool PublicBroker::isHost(QStringView host) const
{
    // Without the emptiness test, an empty argument would equal an empty stored host and count as
    // a match.
    return !m_host.isEmpty() && host.compare(m_host, Qt::CaseInsensitive) == 0;
}

} // namespace korvane
