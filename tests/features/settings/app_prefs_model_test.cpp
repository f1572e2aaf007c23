#include "features/settings/prefs/app_settings_page_model.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(AppSettingsPageModelTest, RadiusIsAWholeNumberAboveZeroWithin64Bits)
    {
        struct RadiusCase {
            const char16_t* text;
            std::optional<quint64> km;
        };
        const RadiusCase radiusCases[] = {
            { u"7", 7 },
            { u"007", 7 },
            { u"100", 100 },
            { u"18446744073709551615", 18446744073709551615ULL },
            { u"18446744073709551616", std::nullopt },
            { u"99999999999999999999999", std::nullopt },
            { u"0", std::nullopt },
            { u"000", std::nullopt },
            { u"", std::nullopt },
            { u"-5", std::nullopt },
            { u"+5", std::nullopt },
            { u" 5", std::nullopt },
            { u"5 ", std::nullopt },
            { u"1.5", std::nullopt },
            { u"1e3", std::nullopt },
            { u"inf", std::nullopt },
            { u"NaN", std::nullopt },
            { u"0x10", std::nullopt },
            { u"\u0663", std::nullopt }, // an Arabic-Indic three
        };
        for (const RadiusCase& c : radiusCases) {
            SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
            EXPECT_EQ(AppSettingsPageModel::parseRadius(QString::fromUtf16(c.text)), c.km);
        }
    }

    TEST(AppSettingsPageModelTest, NoPositionServiceWaitsForTheNode)
    {
        EXPECT_EQ(AppSettingsPageModel::shareStatusOf(nullptr, QDateTime::currentDateTimeUtc()),
            u"Ждём подключения к ноде"_s);
    }

} // namespace
} // namespace korvane
