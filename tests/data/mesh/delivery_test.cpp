/*
 * Checks how a message's acknowledgement state, proof number and error number combine into one
 * delivery status and the hint shown for it. The state decides first; the proof matters once the
 * message is acked, and the error number appears in the hint of a failed one. Each case changes
 * just these three fields of a common base message.
 */
#include "data/mesh/delivery.h"

#include "message_rows.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(Delivery, StateProofAndErrorGiveTheDeliveryAndItsHint)
    {
        struct Case {
            const char* name;
            AckState state;
            std::optional<qint64> proof;
            std::optional<qint64> error;
            Delivery delivery;
            QString hint;
        };
        // A listed error shows its name, an unlisted one its number, and an absent one NONE. The
        // number 4294967296 is 2 to the power of 32, which a cast to a 32-bit int would turn into
        // 0. For acked messages, proof 1 gives proven and 2 gives forged, while any other number
        // here, or none, stays plainly delivered. The "not sent" row carries proof 1 to show that
        // a proof cannot lift a message that was never acked.
        const std::array cases = {
            Case { "received", AckState::none, {}, {}, Delivery::sending, u"Отправляется"_s },
            Case { "pending", AckState::pending, {}, {}, Delivery::sending, u"Отправляется"_s },
            Case { "failed with a listed error", AckState::failed, {}, 5, Delivery::failed,
                u"Ошибка: MAX_RETRANSMIT"_s },
            Case { "failed with an error newer than the list", AckState::failed, {}, 77,
                Delivery::failed, u"Ошибка: 77"_s },
            Case { "failed with a number beyond int", AckState::failed, {}, 4294967296,
                Delivery::failed, u"Ошибка: 4294967296"_s },
            Case { "failed without error", AckState::failed, {}, {}, Delivery::failed,
                u"Ошибка: NONE"_s },
            Case { "timeout", AckState::timeout, {}, {}, Delivery::failed, u"Нет подтверждения"_s },
            Case { "not sent", AckState::notSent, 1, {}, Delivery::failed, u"Не отправлено"_s },
            Case { "acked without proof", AckState::acked, {}, {}, Delivery::delivered,
                u"Доставлено"_s },
            Case { "acked, proof absent", AckState::acked, 0, {}, Delivery::delivered,
                u"Доставлено"_s },
            Case { "acked, proof valid", AckState::acked, 1, {}, Delivery::proven,
                u"Доставлено, подтверждено получателем"_s },
            Case { "acked, proof invalid", AckState::acked, 2, {}, Delivery::forged,
                u"Подтверждение не прошло проверку — возможна подделка"_s },
            Case { "acked, no key to check the proof", AckState::acked, 3, {}, Delivery::delivered,
                u"Доставлено"_s },
            Case { "acked, unknown proof number", AckState::acked, 9, {}, Delivery::delivered,
                u"Доставлено"_s },
        };
        const Message base = test::sent(1, u"привет"_s, test::utc(u"2026-03-01T09:00:00Z"_s));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Builds a changed copy for each case, so no field carries over from the row before.
            const Message row = test::with(base, [&](Message::Fields& f) {
                f.ackState = c.state;
                f.ackProof = c.proof;
                f.ackError = c.error;
            });
            EXPECT_EQ(deliveryOf(row), c.delivery);
            EXPECT_EQ(deliveryHint(row), c.hint);
        }
    }

} // namespace
} // namespace korvane
