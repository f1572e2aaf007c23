/*
 * Checks that report sections turn into compact JSON, with names in their given order and all text
 * escaped into valid output. The expected bytes are spelled out in full, so any change of order,
 * spacing or escaping fails.
 */
#include "core/diagnostics/report_sections.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(ReportSectionsTest, JsonKeepsTheOrderAndValueKinds)
    {
        // Order is the point here: a QJsonObject sorts its keys and would put "build" before
        // "name". 5000000000 does not fit in 32 bits and must appear as plain digits. An empty
        // QVariant becomes null, and an empty section stays as {}.
        const ReportSections sections {
            { u"app"_s,
                { { u"name"_s, u"Korvane Mesh"_s }, { u"version"_s, u"0.1.0"_s },
                    { u"build"_s, u"1"_s } } },
            { u"system"_s,
                { { u"platform"_s, u"linux"_s }, { u"device"_s, QVariant() },
                    { u"locale"_s, u"ru-RU"_s } } },
            { u"radio"_s,
                { { u"state"_s, u"ready"_s }, { u"attempts"_s, 3 },
                    { u"disconnects"_s, qint64(5000000000) }, { u"mirror"_s, false } } },
            { u"node"_s, {} },
        };
        EXPECT_EQ(reportSectionsJson(sections),
            "{\"app\":{\"name\":\"Korvane Mesh\",\"version\":\"0.1.0\",\"build\":\"1\"},"
            "\"system\":{\"platform\":\"linux\",\"device\":null,\"locale\":\"ru-RU\"},"
            "\"radio\":{\"state\":\"ready\",\"attempts\":3,\"disconnects\":5000000000,"
            "\"mirror\":false},\"node\":{}}");
        EXPECT_EQ(reportSectionsJson({}), "{}");
    }

    TEST(ReportSectionsTest, JsonEscapesEveryText)
    {
        const ReportSections sections {
            { u"s\"1"_s,
                { { u"target"_s, u"Радио \"A\"\\b\n\t\x01 😀"_s },
                    { u"lone"_s, QString(QChar(0xd800)) + u'x' } } },
        };
        const QByteArray json = reportSectionsJson(sections);
        EXPECT_EQ(json,
            "{\"s\\\"1\":{\"target\":\"\xd0\xa0\xd0\xb0\xd0\xb4\xd0\xb8\xd0\xbe "
            "\\\"A\\\"\\\\b\\n\\t\\u0001 \xf0\x9f\x98\x80\",\"lone\":\"\\ud800x\"}}");
    }

} // namespace
} // namespace korvane
