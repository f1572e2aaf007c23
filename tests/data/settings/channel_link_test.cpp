/*
 * Pins down which texts ChannelLink::parse accepts, which message it gives for the rest, and what
 * ChannelLink::encode writes. The helpers build a channel set and its base64url payload without
 * going through ChannelLink, so expected values do not depend on the code under test. Tables of
 * cases then wrap that payload in good and bad links, and further tests cover the length limit,
 * the round trip from set to link and back, and the behaviour with no web host configured. Sets
 * are compared by their serialized bytes.
 */
#include "data/settings/channel_link.h"
#include "data/settings/channel_link_error.h"

#include "core/proto/message_codec.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QString linkHost = u"mesh.example"_s;

    // Two channels plus LoRa settings, with values picked so that the payload exercises base64:
    // tests below assert that its standard encoding needs both padding and a character that the
    // URL alphabet replaces.
    meshtastic::ChannelSet sampleSet()
    {
        meshtastic::ChannelSet set;
        meshtastic::ChannelSettings* base = set.add_settings();
        base->set_psk(std::string(1, '\x01'));
        base->set_downlink_enabled(true);
        meshtastic::ChannelSettings* ops = set.add_settings();
        ops->set_name("Ops");
        // Three bytes of 0xfb split into the six-bit values 62, 63, 47 and 59, which is "+/v7" in
        // standard base64 and "-_v7" in the URL form. Sixteen of them hold several whole groups
        // wherever the key starts, so the two alphabets are sure to differ.
        ops->set_psk(std::string(16, '\xfb'));
        ops->set_uplink_enabled(true);
        ops->mutable_module_settings()->set_position_precision(13);
        meshtastic::Config_LoRaConfig* lora = set.mutable_lora_config();
        lora->set_use_preset(true);
        lora->set_modem_preset(meshtastic::Config_LoRaConfig_ModemPreset_MEDIUM_FAST);
        lora->set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
        lora->set_hop_limit(3);
        lora->set_tx_power(27);
        return set;
    }

    // What an adding link is expected to carry. The set is taken by value, so the caller's copy
    // keeps its LoRa settings.
    meshtastic::ChannelSet withoutLora(meshtastic::ChannelSet set)
    {
        set.clear_lora_config();
        return set;
    }

    QString payloadOf(const meshtastic::ChannelSet& set)
    {
        return QString::fromLatin1(proto::toBuffer(set).toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

    // Only link failures become text; any other exception leaves the helper and fails the test
    // that called it.
    QString failureOf(const QString& text, const QString& webHost = linkHost)
    {
        try {
            ChannelLink::parse(text, webHost);
            return u"<parsed>"_s;
        } catch (const ChannelLinkError& error) {
            return error.message();
        }
    }

    // A set whose payload is exactly `length` characters (a multiple of 4, so no padding to
    // leave out): channels with full keys, then one name stretched to the last byte.
    meshtastic::ChannelSet setWithPayloadLength(qsizetype length)
    {
        // Four base64 characters carry three bytes, so a length of 16,384 asks for 12,288
        // serialized bytes and 4,000 asks for 3,000.
        const qsizetype bytes = length / 4 * 3;
        meshtastic::ChannelSet set = sampleSet();
        // The size is cast to a signed type because bytes - 300 is negative for short lengths; an
        // unsigned comparison would wrap and keep adding channels. Each round adds roughly 50
        // bytes, so the loop stops with some 250 to 300 bytes left for the last channel.
        while (qsizetype(set.ByteSizeLong()) < bytes - 300) {
            meshtastic::ChannelSettings* more = set.add_settings();
            more->set_name("Channel" + std::to_string(set.settings_size()));
            more->set_psk(std::string(32, char(set.settings_size())));
            more->mutable_module_settings()->set_position_precision(15);
        }
        meshtastic::ChannelSettings* last = set.add_settings();
        // The size is measured anew for each name, because the length prefixes grow as well: when
        // a length goes from 127 to 128 its prefix takes a second byte and the total jumps by more
        // than one. With about 250 bytes to fill, the match lies past that jump and below 400.
        for (int size = 0; size < 400; ++size) {
            last->set_name(std::string(size_t(size), 'x'));
            if (qsizetype(set.ByteSizeLong()) == bytes)
                return set;
        }
        // Marks the test as failed but still returns a set, of the wrong size, so callers that
        // rely on the length assert it themselves.
        ADD_FAILURE() << "no name gives " << bytes << " bytes";
        return set;
    }

    TEST(ChannelLinkTest, EveryAcceptedFormIsRead)
    {
        const QString p = payloadOf(sampleSet());
        QString standard = QString::fromLatin1(proto::toBuffer(sampleSet()).toBase64());
        QString unpadded = standard;
        while (unpadded.endsWith(u'='))
            unpadded.chop(1);
        // These two checks guard the table rather than the parser: without them a change to the
        // sample could leave the standard and unpadded cases identical to the plain one, testing
        // nothing new.
        ASSERT_TRUE(standard.contains(u'+') || standard.contains(u'/'))
            << "the sample should exercise the standard alphabet";
        ASSERT_NE(standard, unpadded) << "the sample should need padding";

        struct Case {
            QString text;
            bool add;
        };
        // The cases fix how "add" is decided. An option after the payload outranks the query
        // before '#': "?add=true#…?add=no" gives false. An unrecognised value there is passed over
        // in favour of the query, so "?add=yes#…?add=maybe" gives true. Within the query the first
        // "add" decides, even if unrecognised: "?add=maybe&add=true" gives false. A bare "add"
        // means true, names and values ignore case, and percent escapes are decoded, so "%74rue"
        // reads as "true".
        const std::array cases {
            Case { u"https://mesh.example/e/#"_s + p, false },
            Case { u"https://mesh.example/e/?add=true#"_s + p, true },
            Case { u"  <https://mesh.example/e/#"_s + p + u">\n"_s, false },
            Case { u"<"_s + p + u">"_s, false },
            Case { u"\t https://mesh.example/e/#"_s + p + u" \r\n"_s, false },
            Case { u"https://www.mesh.example/e/#"_s + p, false },
            Case { u"HTTPS://WWW.Mesh.Example/E/#"_s + p, false },
            Case { u"https://mesh.example/e#"_s + p, false },
            Case { u"https://mesh.example//e//#"_s + p, false },
            Case { u"https://mesh.example/e/#"_s + p + u"?add=1"_s, true },
            Case { u"https://mesh.example/e/#"_s + p + u"?add=TRUE?add=no"_s, true },
            Case { u"https://mesh.example/e/#"_s + p + u"?"_s, false },
            Case { u"https://mesh.example/e/#"_s + p + u"?x=2&add"_s, true },
            Case { u"https://mesh.example/e/?add=true#"_s + p + u"?add=no"_s, false },
            Case { u"https://mesh.example/e/?add=yes#"_s + p + u"?add=maybe"_s, true },
            Case { u"https://mesh.example/e/?add=no#"_s + p, false },
            Case { u"https://mesh.example/e/?add=maybe#"_s + p, false },
            Case { u"https://mesh.example/e/?add=maybe&add=true#"_s + p, false },
            Case { u"https://mesh.example/e/?x=1&ADD=Yes#"_s + p, true },
            Case { u"https://mesh.example/e/?add#"_s + p, true },
            Case { u"https://mesh.example/e/?add=%74rue#"_s + p, true },
            Case { u"https://mesh.example/e/?add=1=0#"_s + p, true },
            Case { u"meshtastic://e/#"_s + p, false },
            Case { u"MeshTastic://E#"_s + p + u"?add=true"_s, true },
            Case { u"meshtastic:e#"_s + p, false },
            Case { u"meshtastic:/E/?add=1#"_s + p, true },
            Case { p, false },
            Case { standard, false },
            Case { unpadded, false },
            Case { u"https://mesh.example/e/#"_s + standard, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            // Declared outside the try block because the checks after it use the result; a case
            // that fails to parse is reported and skipped, and the remaining ones still run.
            ChannelLink link;
            try {
                link = ChannelLink::parse(c.text, linkHost);
            } catch (const ChannelLinkError& error) {
                ADD_FAILURE() << error.message().toStdString();
                continue;
            }
            EXPECT_EQ(link.add, c.add);
            // The payload in the adding cases still contains LoRa settings, so this also shows
            // that parse itself drops them.
            const meshtastic::ChannelSet expected = c.add ? withoutLora(sampleSet()) : sampleSet();
            EXPECT_EQ(
                test::hexText(proto::toBuffer(link.set)), test::hexText(proto::toBuffer(expected)));
        }
    }

    TEST(ChannelLinkTest, EachFailureHasItsText)
    {
        const QString p = payloadOf(sampleSet());
        const QString notLink = u"Это не ссылка на каналы Meshtastic"_s;
        const QString noData = u"В ссылке нет данных каналов"_s;
        const QString badData = u"Неверные данные каналов в ссылке"_s;
        const QString unreadable = u"Не удалось прочитать данные каналов"_s;
        struct Case {
            QString text;
            QString error;
        };
        // The boundary between "not a link" and "bad data" is the subtle part. Text in a
        // recognisable link form with the wrong scheme, host, port, user or path is not a channel
        // link, as "mailto:someone" shows. Text that is no usable link at all, such as "hello
        // world" or an address with a space in its host, is treated as a bare payload and fails as
        // bad data. The last two cases pass the base64 stage and fail only when read as a channel
        // set.
        const std::array cases {
            Case { u""_s, u"Ссылка пуста"_s },
            Case { u" \n\t "_s, u"Ссылка пуста"_s },
            Case { u"<>"_s, u"Ссылка пуста"_s },
            Case { u" <"_s, u"Ссылка пуста"_s },
            Case { u"https://other.example/e/#"_s + p, notLink },
            Case { u"https://evil.mesh.example/e/#"_s + p, notLink },
            Case { u"https://mesh.example.evil/e/#"_s + p, notLink },
            Case { u"https://mesh.example:443/e/#"_s + p, notLink },
            Case { u"https://user@mesh.example/e/#"_s + p, notLink },
            Case { u"https://mesh.example/e/x#"_s + p, notLink },
            Case { u"https://mesh.example/x/e/#"_s + p, notLink },
            Case { u"https://mesh.example/#"_s + p, notLink },
            Case { u"http://mesh.example/e/#"_s + p, notLink },
            Case { u"ftp://mesh.example/e/#"_s + p, notLink },
            Case { u"meshtastic://x/#"_s + p, notLink },
            Case { u"meshtastic://e/e#"_s + p, notLink },
            Case { u"meshtastic://e:4403/#"_s + p, notLink },
            Case { u"meshtastic:f#"_s + p, notLink },
            Case { u"mailto:someone"_s, notLink },
            Case { u"//mesh.example/e/#"_s + p, notLink },
            Case { u"https://mesh.example/e/"_s, noData },
            Case { u"https://mesh.example/e/#"_s, noData },
            Case { u"https://mesh.example/e/#?add=true"_s, noData },
            Case { u"meshtastic://e"_s, noData },
            Case {
                u"https://mesh.example/e/#"_s + QString(16385, u'A'), u"Ссылка слишком длинная"_s },
            Case { QString(16388, u'A'), u"Ссылка слишком длинная"_s },
            Case { u"https://mesh.example/e/#"_s + p + u"!"_s, badData },
            Case { u"https://mesh.example/e/#A"_s, badData },
            Case { u"https://mesh.example/e/#AR"_s, badData },
            Case { u"https://mesh.example/e/#AQ==AQ"_s, badData },
            Case { u"https://mesh.example/e/#"_s + p + u"%41"_s, badData },
            Case { u"hello world"_s, badData },
            Case { u"https://mesh example/e/#"_s + p, badData },
            Case { p.left(8) + u" "_s + p.mid(8), badData },
            Case { u"https://mesh.example/e/#CgUB"_s, unreadable },
            Case { u"_w"_s, unreadable },
        };
        for (const Case& c : cases) {
            // Two of the cases exceed 16,000 characters, so the trace shows just the beginning.
            SCOPED_TRACE(c.text.left(80).toStdString());
            EXPECT_EQ(failureOf(c.text), c.error);
        }
    }

    // Tests both sides of the limit with a real set rather than filler, so the longest permitted
    // payload is shown to be readable and not merely short enough.
    TEST(ChannelLinkTest, PayloadLimitIs16384Characters)
    {
        const meshtastic::ChannelSet maximal = setWithPayloadLength(ChannelLink::maxPayloadLength);
        const QString link = ChannelLink::encode(maximal, false, linkHost);
        // Everything after '#' is payload: the total size less the index of '#' less 1. The prefix
        // does not count towards the limit.
        ASSERT_EQ(link.size() - link.indexOf(u'#') - 1, ChannelLink::maxPayloadLength);
        EXPECT_EQ(ChannelLink::parse(link, linkHost).set.settings_size(), maximal.settings_size());
        // One more character makes 16,385, which is not a possible base64 length either. Getting
        // the "too long" text shows that length is checked before the data, both in a link and,
        // below, for a bare payload.
        EXPECT_EQ(failureOf(link + u"A"_s), u"Ссылка слишком длинная"_s);
        EXPECT_EQ(
            failureOf(link.mid(link.indexOf(u'#') + 1) + u"A"_s), u"Ссылка слишком длинная"_s);
    }

    TEST(ChannelLinkTest, EncodeWritesTheWebFormAndReadsBackTheSameSet)
    {
        const QString p = payloadOf(sampleSet());
        EXPECT_EQ(
            ChannelLink::encode(sampleSet(), false, linkHost), u"https://mesh.example/e/#"_s + p);
        // For an adding link the option goes into the query before '#', and the LoRa settings are
        // already left out of the payload when writing.
        EXPECT_EQ(ChannelLink::encode(sampleSet(), true, linkHost),
            u"https://mesh.example/e/?add=true#"_s + payloadOf(withoutLora(sampleSet())));
        // Checked on the replacing form because "?add=true" contains an equals sign of its own;
        // here one could only be padding.
        EXPECT_FALSE(ChannelLink::encode(sampleSet(), false, linkHost).contains(u'='));
        EXPECT_EQ(ChannelLink::prefix(linkHost), u"https://mesh.example/e/"_s);

        // Sets two fields that the sample leaves at their defaults, so that losing either on the
        // way through a link changes the bytes.
        meshtastic::ChannelSet unknownTags = sampleSet();
        unknownTags.mutable_settings(0)->set_id(77);
        unknownTags.mutable_settings(1)->set_channel_num(9);
        const std::array sets { sampleSet(), withoutLora(sampleSet()), unknownTags,
            setWithPayloadLength(4000) };
        for (const meshtastic::ChannelSet& set : sets) {
            // An empty host selects the meshtastic form. The same host goes to encode and parse,
            // since a web link is accepted only for the host it was written for.
            for (const QString& webHost : { linkHost, QString() }) {
                for (const bool add : { false, true }) {
                    SCOPED_TRACE(::testing::Message() << set.settings_size() << " channels, add "
                                                      << add << ", host " << webHost.toStdString());
                    const QString link = ChannelLink::encode(set, add, webHost);
                    const ChannelLink read = ChannelLink::parse(link, webHost);
                    EXPECT_EQ(read.add, add);
                    const meshtastic::ChannelSet expected = add ? withoutLora(set) : set;
                    // For an adding link the expected set is the input without LoRa settings, so
                    // the round trip is exact only for replacing links.
                    EXPECT_EQ(proto::toBuffer(read.set), proto::toBuffer(expected));
                    EXPECT_FALSE(add && read.set.has_lora_config());
                }
            }
        }
        // Nothing to share writes no payload, and such a link does not read.
        EXPECT_EQ(failureOf(ChannelLink::encode(meshtastic::ChannelSet(), false, linkHost)),
            u"В ссылке нет данных каналов"_s);
    }

    TEST(ChannelLinkTest, WithoutAConfiguredHostOnlyTheOtherFormsAreRead)
    {
        const QString p = payloadOf(sampleSet());
        EXPECT_EQ(ChannelLink::encode(sampleSet(), true, QString()),
            u"meshtastic://e/?add=true#"_s + payloadOf(withoutLora(sampleSet())));
        EXPECT_EQ(failureOf(u"https://mesh.example/e/#"_s + p, QString()),
            u"Это не ссылка на каналы Meshtastic"_s);
        // This link's host is empty, just like the configured one, so simply comparing the two
        // would let it through. It still has to be refused.
        EXPECT_EQ(
            failureOf(u"https:///e/#"_s + p, QString()), u"Это не ссылка на каналы Meshtastic"_s);
        EXPECT_EQ(failureOf(p, QString()), u"<parsed>"_s);
    }

} // namespace
} // namespace korvane
