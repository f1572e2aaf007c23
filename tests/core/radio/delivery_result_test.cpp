/*
 * Checks the text forms and defaults of DeliveryStatus and DeliveryResult. The status names are
 * the base: toString of a status puts a prefix before the name, and the text of a result starts
 * with it. The tables pair a value with its exact text, so renaming a status fails here.
 */
#include "core/radio/delivery_result.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using meshtastic::MeshPacket;
    using meshtastic::Routing;

    TEST(DeliveryStatusTest, TextFormsCarryTheValueName)
    {
        const std::pair<DeliveryStatus, QString> table[] = {
            { DeliveryStatus::acked, u"acked"_s },
            { DeliveryStatus::failed, u"failed"_s },
            { DeliveryStatus::timeout, u"timeout"_s },
            { DeliveryStatus::rejected, u"rejected"_s },
            { DeliveryStatus::disconnected, u"disconnected"_s },
        };
        for (const auto& [status, name] : table) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(deliveryStatusName(status), name);
            EXPECT_EQ(toString(status), u"DeliveryStatus."_s + name);
        }
    }

    TEST(DeliveryResultTest, TextIsTheStatusNameWithTheErrorInParentheses)
    {
        // The error is the one field that adds to the text: a valid proof or a true sent flag
        // leaves the bare status name. An error number without a name is written as its digits, so
        // 77 gives failed(77).
        const std::pair<DeliveryResult, QString> table[] = {
            { DeliveryResult(
                  DeliveryStatus::acked, false, std::nullopt, MeshPacket::ACK_PROOF_VALID),
                u"acked"_s },
            { DeliveryResult(DeliveryStatus::disconnected, true), u"disconnected"_s },
            { DeliveryResult(DeliveryStatus::failed, false, Routing::NO_ROUTE),
                u"failed(NO_ROUTE)"_s },
            { DeliveryResult(DeliveryStatus::failed, false, Routing::Error(77)), u"failed(77)"_s },
        };
        for (const auto& [result, text] : table) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(result.toString(), text);
        }
    }

    TEST(DeliveryResultTest, FieldsDefaultToAbsentAndFalse)
    {
        const DeliveryResult result(DeliveryStatus::timeout);
        EXPECT_EQ(result.status(), DeliveryStatus::timeout);
        EXPECT_FALSE(result.sent());
        EXPECT_EQ(result.error(), std::nullopt);
        EXPECT_EQ(result.ackProof(), std::nullopt);
        // Equality covers the sent flag too: two timeouts that differ only in it are different
        // results.
        EXPECT_NE(result, DeliveryResult(DeliveryStatus::timeout, true));
    }

} // namespace
} // namespace korvane
