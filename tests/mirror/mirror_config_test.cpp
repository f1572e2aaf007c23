#include "mirror/mirror_config.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    struct AddressCase {
        QString typed;
        // The base address, or empty for none.
        QString base;
    };

    TEST(MirrorConfig, NormalisesTheTypedAddress)
    {
        const std::array cases {
            AddressCase { u"mirror.example.org"_s, u"https://mirror.example.org"_s },
            AddressCase { u"  mirror.example.org:8443/map?x=1#top  "_s,
                u"https://mirror.example.org:8443"_s },
            AddressCase {
                u"http://Mirror.Example.org:8080/"_s, u"http://mirror.example.org:8080"_s },
            AddressCase { u"HTTPS://mirror.example.org"_s, u"https://mirror.example.org"_s },
            AddressCase {
                u"https://user:secret@mirror.example.org/p"_s, u"https://mirror.example.org"_s },
            AddressCase { u"10.0.0.7:3000"_s, u"https://10.0.0.7:3000"_s },
            AddressCase { u"http://[::1]:8080"_s, u"http://[::1]:8080"_s },
            AddressCase { u"ftp://mirror.example.org"_s, {} },
            AddressCase { u"file:///etc/passwd"_s, {} },
            AddressCase { u"ws://mirror.example.org"_s, {} },
            AddressCase { u"https://"_s, {} },
            AddressCase { u"http://:8080/x"_s, {} },
            AddressCase { u"https://exa mple.org"_s, {} },
            AddressCase { u""_s, {} },
            AddressCase { u"   "_s, {} },
        };
        for (const AddressCase& c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            const std::optional<QUrl> base = normalizeMirrorUrl(c.typed);
            EXPECT_EQ(base ? base->toString() : QString(), c.base);
            const MirrorConfig config { true, c.typed };
            EXPECT_EQ(config.active(), !c.base.isEmpty());
            EXPECT_FALSE((MirrorConfig { false, c.typed }).active());
        }
    }

    TEST(MirrorConfig, FeedAndRelayPageFollowTheBaseAddress)
    {
        const MirrorConfig plain { true, u"http://mirror.example.org:8080/ignored"_s };
        EXPECT_EQ(plain.webSocketUrl()->toString(), u"ws://mirror.example.org:8080/ws?history=1"_s);
        EXPECT_EQ(relayMapUrl(plain, 77)->toString(), u"http://mirror.example.org:8080/relay/77"_s);

        const MirrorConfig secure { true, u"mirror.example.org"_s };
        EXPECT_EQ(secure.webSocketUrl()->toString(), u"wss://mirror.example.org/ws?history=1"_s);
        EXPECT_EQ(relayMapUrl(secure, 9007199254740993)->toString(),
            u"https://mirror.example.org/relay/9007199254740993"_s);

        // The feed address does not depend on the switch; the relay page does.
        const MirrorConfig off { false, u"mirror.example.org"_s };
        EXPECT_TRUE(off.webSocketUrl());
        EXPECT_FALSE(relayMapUrl(off, 77));

        const MirrorConfig unusable { true, u"ftp://mirror.example.org"_s };
        EXPECT_FALSE(unusable.webSocketUrl());
        EXPECT_FALSE(relayMapUrl(unusable, 77));
    }

    TEST(MirrorConfig, ReadsItsTwoSettings)
    {
        EXPECT_EQ(MirrorConfig::fromSettings({}), (MirrorConfig { false, {} }));
        EXPECT_EQ(MirrorConfig::fromSettings({ { u"mirror.enabled"_s, u"true"_s },
                      { u"mirror.address"_s, u"m.example.org"_s }, { u"other"_s, u"x"_s } }),
            (MirrorConfig { true, u"m.example.org"_s }));
        // Only the exact text "true" switches it on.
        EXPECT_FALSE(MirrorConfig::fromSettings({ { u"mirror.enabled"_s, u"1"_s } }).enabled);
        EXPECT_FALSE(MirrorConfig::fromSettings({ { u"mirror.enabled"_s, u"TRUE"_s } }).enabled);
        EXPECT_NE((MirrorConfig { true, u"a"_s }), (MirrorConfig { true, u"b"_s }));
    }

} // namespace
} // namespace korvane
