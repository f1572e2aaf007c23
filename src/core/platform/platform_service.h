#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QString>

namespace korvane {

// Base of every native service the host registers. A service that cannot work on this machine
// (no daemon, no device, not built in) says so here instead of failing later: it reports itself
// unavailable with the Russian text a screen shows in its place. The state can change while the
// program runs (a daemon that stops answering). Lives on the UI thread.
class KORVANE_APP_EXPORT PlatformService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ isAvailable NOTIFY availabilityChanged)
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY availabilityChanged)

public:
    explicit PlatformService(QObject* parent = nullptr);
    ~PlatformService() override;

    bool isAvailable() const { return m_available; }
    // Empty while the service is available.
    QString unavailableText() const { return m_unavailableText; }

Q_SIGNALS:
    void availabilityChanged();

protected:
    void setAvailable();
    void setUnavailable(const QString& text);

private:
    bool m_available = true;
    QString m_unavailableText;
};

} // namespace korvane
