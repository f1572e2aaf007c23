/*
 * Checks how keepAliveStatus turns the radio's state, the name of its target, and the MQTT proxy's
 * state and text into a title and a line of text, or into no status at all. One table holds the
 * inputs with the expected results, and a single loop compares them.
 */
#include "app/keep_alive_status.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Proxy = MqttProxyState;

    TEST(KeepAliveStatusTest, LinkTitleAndProxyMakeTheStatus)
    {
        struct Case {
            RadioState radio;
            QString target;
            Proxy proxy;
            QString proxyText;
            std::optional<KeepAliveStatus> expected;
        };
        // An idle radio gives no status, even with the proxy connected. Connecting, configuring
        // and loading nodes share one text. The proxy's text is added after " · MQTT: " just as it
        // was passed in, but not for an inactive proxy, whose "Неактивно" is left out. An empty
        // target leaves the bare title without a colon.
        const Case cases[] = {
            { RadioState::idle, u"Base"_s, Proxy::connected, u"Подключено"_s, std::nullopt },
            { RadioState::ready, u"Base"_s, Proxy::inactive, u"Неактивно"_s,
                KeepAliveStatus { u"Подключено"_s, u"Korvane Mesh: Base"_s } },
            { RadioState::waitingReconnect, QString(), Proxy::inactive, u"Неактивно"_s,
                KeepAliveStatus { u"Отключено"_s, u"Korvane Mesh"_s } },
            { RadioState::connecting, u"127.0.0.1:4403"_s, Proxy::inactive, u"Неактивно"_s,
                KeepAliveStatus { u"Подключение"_s, u"Korvane Mesh: 127.0.0.1:4403"_s } },
            { RadioState::configuring, QString(), Proxy::inactive, QString(),
                KeepAliveStatus { u"Подключение"_s, u"Korvane Mesh"_s } },
            { RadioState::loadingNodes, QString(), Proxy::inactive, QString(),
                KeepAliveStatus { u"Подключение"_s, u"Korvane Mesh"_s } },
            { RadioState::ready, u"Base"_s, Proxy::connected, u"Подключено"_s,
                KeepAliveStatus { u"Подключено · MQTT: Подключено"_s, u"Korvane Mesh: Base"_s } },
            { RadioState::waitingReconnect, u"Base"_s, Proxy::reconnecting,
                u"Восстановление связи…"_s,
                KeepAliveStatus {
                    u"Отключено · MQTT: Восстановление связи…"_s, u"Korvane Mesh: Base"_s } },
            { RadioState::ready, QString(), Proxy::failed, u"Отключено — отказ"_s,
                KeepAliveStatus { u"Подключено · MQTT: Отключено — отказ"_s, u"Korvane Mesh"_s } },
        };
        for (const Case& c : cases) {
            // Names the row by its inputs, as the table has no case names.
            SCOPED_TRACE(
                (radioStateName(c.radio) + u' ' + c.target + u' ' + mqttProxyStateName(c.proxy))
                    .toStdString());
            const std::optional<KeepAliveStatus> status
                = keepAliveStatus(c.radio, c.target, c.proxy, c.proxyText);
            // Has to stop the test on a mismatch: the comparisons below read c.expected after
            // checking only status, and would otherwise read an empty optional.
            ASSERT_EQ(status.has_value(), c.expected.has_value());
            if (status) {
                EXPECT_EQ(status->text, c.expected->text);
                EXPECT_EQ(status->title, c.expected->title);
            }
        }
    }

} // namespace
} // namespace korvane
