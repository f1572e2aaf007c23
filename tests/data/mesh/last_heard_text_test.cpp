/*
 * Checks the wording for how long ago a node was heard. The function gets both the time and the
 * present moment as arguments, so the results do not depend on the clock of the machine.
 */
#include "data/mesh/last_heard_text.h"

#include "node_rows.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::testNow;

    // The largest unit that fits is used and the rest cut off: 119'999 ms is 1 whole minute, 4
    // days and 23 hours stay 4 days. Days are the last unit, hence 400 of them.
    TEST(LastHeardText, WholeUnitsRoundedDownAtEveryBoundary)
    {
        struct Case {
            // Negative for a time ahead of the present, which reads as just now.
            qint64 msAgo;
            const char16_t* text;
        };
        const std::array cases {
            Case { -60'000, u"только что" },
            Case { 0, u"только что" },
            Case { 59'999, u"только что" },
            Case { 60'000, u"1 мин назад" },
            Case { 119'999, u"1 мин назад" },
            Case { 3'599'999, u"59 мин назад" },
            Case { 3'600'000, u"1 ч назад" },
            Case { 86'399'999, u"23 ч назад" },
            Case { 86'400'000, u"1 д назад" },
            Case { 4 * 86'400'000LL + 23 * 3'600'000LL, u"4 д назад" },
            Case { 400 * 86'400'000LL, u"400 д назад" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.msAgo);
            EXPECT_EQ(
                lastHeardText(testNow.addMSecs(-c.msAgo), testNow), QString::fromUtf16(c.text));
        }
    }

    // The zone's offset must not enter the difference between the two times.
    TEST(LastHeardText, CountsInstantsWhateverTheZoneOfTheValue)
    {
        // The same instant as a Moscow wall time, as local times read back from storage are.
        const QDateTime local = testNow.addSecs(-2LL * 3600).toTimeZone(QTimeZone(3 * 3600));
        EXPECT_EQ(lastHeardText(local, testNow), u"2 ч назад"_s);
    }

} // namespace
} // namespace korvane
