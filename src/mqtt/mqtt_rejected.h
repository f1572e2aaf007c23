#pragma once

#include "core/common/error.h"

#include "korvane_app_export.h"

namespace korvane {

// A broker connection that did not come about: the broker refused it (a CONNACK return code) or
// could not be reached. The message is the Russian text for the journal and the status line; a
// fatal refusal (credentials, client identifier) is not worth retrying with the same settings.
class KORVANE_APP_EXPORT MqttRejected : public Error {
public:
    MqttRejected(QString message, bool fatal);
    ~MqttRejected() override;

    bool isFatal() const noexcept { return m_fatal; }

private:
    bool m_fatal;
};

} // namespace korvane
