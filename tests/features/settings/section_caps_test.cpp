#include "features/settings/section/section_caps.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    MeshChannel channelRow(qint64 index, std::optional<QByteArray> psk)
    {
        return MeshChannel({ .index = index, .name = u"slot"_s, .role = 1, .psk = std::move(psk) });
    }

    // The primary channel counts as public while its key is shorter than two bytes; only the
    // first row of slot 0 is looked at, and no such row counts as no key.
    TEST(SectionCapsTest, PrimaryPublicByTheKeyOfSlotZero)
    {
        struct PrimaryCase {
            const char* name;
            QList<MeshChannel> channels;
            bool primaryPublic;
        };
        const QByteArray sixteen(16, '\x2a');
        const PrimaryCase primaryCases[] = {
            { "no rows (still loading)", {}, true },
            { "no row of slot 0", { channelRow(1, sixteen) }, true },
            { "slot 0 without a key", { channelRow(0, std::nullopt) }, true },
            { "slot 0 with an empty key", { channelRow(0, QByteArray()) }, true },
            { "slot 0 with the one-byte default key", { channelRow(0, QByteArray(1, '\x01')) },
                true },
            { "slot 0 with a 16-byte key", { channelRow(0, sixteen) }, false },
            { "slot 0 after another slot", { channelRow(2, std::nullopt), channelRow(0, sixteen) },
                false },
            { "the first row of slot 0 wins",
                { channelRow(0, QByteArray(1, '\x01')), channelRow(0, sixteen) }, true },
        };
        for (const PrimaryCase& c : primaryCases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(SectionCaps::from(OwnDevice {}, std::nullopt, c.channels).primaryPublic,
                c.primaryPublic);
        }
    }

    TEST(SectionCapsTest, DeviceAndOwnNodeFacts)
    {
        meshtastic::DeviceMetadata bare;
        meshtastic::DeviceMetadata full;
        full.set_has_wifi(true);
        full.set_has_ethernet(true);
        full.set_has_xeddsa(true);
        const Node ownRow({ .num = 42, .hwModel = 43, .role = 2 });

        struct FactsCase {
            const char* name;
            OwnDevice device;
            std::optional<Node> ownNode;
            DeviceCaps caps;
        };
        const FactsCase factsCases[] = {
            { "nothing known", {}, std::nullopt, { .primaryPublic = true } },
            { "firmware without metadata", { u"2.7.1"_s, std::nullopt }, std::nullopt,
                { .firmware = u"2.7.1"_s, .primaryPublic = true } },
            { "metadata that reports nothing", { u"2.5.0"_s, bare }, std::nullopt,
                { .firmware = u"2.5.0"_s, .primaryPublic = true, .xeddsa = false } },
            { "metadata with everything and the own row", { u"2.7.1"_s, full }, ownRow,
                { .firmware = u"2.7.1"_s,
                    .hasEthernet = true,
                    .hasWifi = true,
                    .hwModel = 43,
                    .primaryPublic = true,
                    .role = 2,
                    .xeddsa = true } },
        };
        for (const FactsCase& c : factsCases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(SectionCaps::from(c.device, c.ownNode, {}), c.caps);
        }
    }

} // namespace
} // namespace korvane
