/*
 * Checks the diagnostic report from its parts to its final text. Facts about the node, the app and
 * the system become ordered sections; a report joins these with the log and offers a readable
 * preview, and the same sections can be written as JSON. The log has its own rules: its tail is
 * limited in UTF-8 bytes and, where possible, begins at a whole line.
 */
#include "core/diagnostics/diagnostic_report.h"

#include "core/diagnostics/report_sections.h"
#include "core/platform/package_info.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    TEST(DiagnosticReportTest, OffsetTexts)
    {
        // Minutes appear only when they are not zero, and then with two digits. The sign belongs
        // to the whole offset: -30min has zero hours, so a sign taken from the hour number would
        // be lost.
        const std::array<std::pair<std::chrono::seconds, QString>, 7> cases { {
            { 3h, u"UTC+3"_s },
            { -(3h + 30min), u"UTC-3:30"_s },
            { 5h + 45min, u"UTC+5:45"_s },
            { 0s, u"UTC+0"_s },
            { -30min, u"UTC-0:30"_s },
            { 14h, u"UTC+14"_s },
            { -(9h + 5min), u"UTC-9:05"_s },
        } };
        for (const auto& [offset, text] : cases) {
            SCOPED_TRACE(offset.count());
            EXPECT_EQ(utcOffset(offset), text);
        }
    }

    TEST(DiagnosticReportTest, TailKeepsTwoMebibytesFromAWholeLine)
    {
        constexpr qsizetype limit = DiagnosticReport::maxLogBytes;
        // Exactly at the limit: kept whole, first line and all.
        QString exact = u"first\n"_s + QString(limit - 6, u'x');
        ASSERT_EQ(exact.toUtf8().size(), limit);
        EXPECT_EQ(DiagnosticReport::tail(exact), exact);

        // One byte more: the cut falls inside the first line, so the tail starts with the second.
        QString over = u"first\nsecond\n"_s + QString(limit - 12, u'y');
        // The two short lines take 13 bytes, one more than the filler leaves room for. Cutting one
        // byte leaves "irst", and that partial line is dropped up to its line feed.
        ASSERT_EQ(over.toUtf8().size(), limit + 1);
        EXPECT_EQ(DiagnosticReport::tail(over), u"second\n"_s + QString(limit - 12, u'y'));

        // A cut through a Russian letter, and no line feed: the cut letter becomes U+FFFD.
        QString russian = u"ж"_s + QString(limit - 1, u'z');
        // The letter takes two bytes in UTF-8, so removing one byte leaves half a letter at the
        // start. With no line feed to skip to, the rest must be kept, not thrown away as a partial
        // line.
        ASSERT_EQ(russian.toUtf8().size(), limit + 1);
        const QString cut = DiagnosticReport::tail(russian);
        EXPECT_EQ(cut.size(), limit - 1 + 1);
        EXPECT_EQ(cut.front(), QChar(0xFFFD));
        EXPECT_EQ(cut.mid(1), QString(limit - 1, u'z'));

        // Short logs, Russian or not, pass through.
        EXPECT_EQ(DiagnosticReport::tail(u"журнал\n"_s), u"журнал\n"_s);
        EXPECT_EQ(DiagnosticReport::tail(QString()), QString());
    }

    TEST(DiagnosticReportTest, CountsLogLines)
    {
        EXPECT_EQ(DiagnosticReport({}, QString()).logLines(), 0);
        // Line feeds are counted, so an unfinished line adds nothing.
        EXPECT_EQ(DiagnosticReport({}, u"no line feed"_s).logLines(), 0);
        EXPECT_EQ(DiagnosticReport({}, u"a\nb\n"_s).logLines(), 2);
    }

    TEST(DiagnosticReportTest, NodeSectionFromAllFacts)
    {
        NodeReportFacts facts;
        facts.channels = 2;
        facts.firmware = u"2.5.6.abc"_s;
        facts.hwModel = 9;
        meshtastic::Config_LoRaConfig lora;
        lora.set_region(meshtastic::Config_LoRaConfig::EU_868);
        lora.set_use_preset(true);
        lora.set_modem_preset(meshtastic::Config_LoRaConfig::LONG_FAST);
        facts.lora = lora;
        // The id is an exclamation mark followed by the number in lower-case hexadecimal.
        facts.num = 0xa1b2c3d4;
        facts.nodesKnown = 40;
        facts.nodesOnRadio = 12;
        facts.rebootCount = 7;
        facts.role = 2;
        // The order is part of the comparison, and it does not follow the order in which the facts
        // were set above.
        const ReportSection expected {
            { u"id"_s, u"!a1b2c3d4"_s },
            { u"hwModel"_s, u"RAK4631"_s },
            { u"firmware"_s, u"2.5.6.abc"_s },
            { u"role"_s, u"ROUTER"_s },
            { u"region"_s, u"EU_868"_s },
            { u"modemPreset"_s, u"LONG_FAST"_s },
            { u"rebootCount"_s, qint64(7) },
            { u"nodesKnown"_s, qint64(40) },
            { u"nodesOnRadio"_s, qint64(12) },
            { u"channels"_s, qint64(2) },
        };
        EXPECT_EQ(nodeInfoSection(facts), expected);
    }

    TEST(DiagnosticReportTest, NodeSectionOddFacts)
    {
        // Numbers without a known name must still be reported, so 9999 and 77 come out as digits.
        // The region is never set and shows its default name; without a preset, the three modem
        // settings stand in for the preset name.
        NodeReportFacts facts;
        facts.firmware = QString();
        facts.hwModel = 9999;
        facts.role = 77;
        meshtastic::Config_LoRaConfig lora;
        lora.set_use_preset(false);
        lora.set_bandwidth(125);
        lora.set_spread_factor(12);
        lora.set_coding_rate(8);
        facts.lora = lora;
        const ReportSection section = nodeInfoSection(facts);
        // An absent key gives a marker text, which is not null, so the firmware check below fails
        // if the entry is missing altogether. The explicit QVariant is needed because both returns
        // of the lambda must have the same type.
        const auto value = [&](const QString& key) {
            for (const auto& [name, v] : section) {
                if (name == key)
                    return v;
            }
            return QVariant(u"<missing>"_s);
        };
        // In Qt 6 a QVariant holding a null QString is not itself null, so the section has to
        // store an empty QVariant for this to pass.
        EXPECT_TRUE(value(u"firmware"_s).isNull());
        EXPECT_EQ(value(u"hwModel"_s), u"9999"_s);
        EXPECT_EQ(value(u"role"_s), u"77"_s);
        EXPECT_EQ(value(u"region"_s), u"UNSET"_s);
        EXPECT_EQ(value(u"modemPreset"_s), u"custom (bw 125, sf 12, cr 8)"_s);
    }

    TEST(DiagnosticReportTest, PreviewWithoutRadioShowsOnlyTheCounts)
    {
        PackageInfo info { u"Korvane Mesh"_s, u"korvane-mesh"_s, u"0.1.0"_s, u"17"_s };
        NodeReportFacts facts;
        facts.nodesKnown = 3;
        // The third section is written by hand, and the "extra" one has names without a Russian
        // label, to show that unknown names are printed as they are.
        const DiagnosticReport report(
            {
                { u"app"_s, appSection(info) },
                { u"system"_s, systemSection(u"12"_s, std::nullopt, u"ru"_s, -(3h + 30min)) },
                { u"radio"_s, { { u"state"_s, u"idle"_s }, { u"mirror"_s, false } } },
                { u"node"_s, nodeInfoSection(facts) },
                { u"extra"_s, { { u"odd"_s, u"  kept  "_s } } },
            },
            u"line\n"_s);
        // Facts that are not there, such as the device or the node id, leave no line, while counts
        // of zero stay. The log text is not part of the preview. Leading blanks of a value are
        // kept, but those at the very end of the text are gone.
        EXPECT_EQ(report.describe(),
            u"Приложение\n"
            "  Название: Korvane Mesh\n"
            "  Версия: 0.1.0\n"
            "  Сборка: 17\n"
            "Система\n"
            "  Платформа: linux\n"
            "  Версия ОС: 12\n"
            "  Язык: ru\n"
            "  Часовой пояс: UTC-3:30\n"
            "Соединение\n"
            "  Состояние: idle\n"
            "  Зеркало: false\n"
            "Своя нода\n"
            "  Нод в базе: 3\n"
            "  Нод в эфире: 0\n"
            "  Каналов: 0\n"
            "extra\n"
            "  odd:   kept"_s);
        EXPECT_TRUE(reportSectionsJson(report.sections())
                        .startsWith(R"({"app":{"name":"Korvane Mesh","version":"0.1.0",)"
                                    R"("build":"17"},"system":{"platform":"linux","osVersion")"));
    }

} // namespace
} // namespace korvane
