#include "features/settings/extras/fixed_position_picker_model.h"

#include "app/app_router.h"
#include "ui/map/map_view.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(FixedPositionPickerModelTest, ThePinIsGrabbedWithin36PixelsAsideAnd64AboveTo8Below)
    {
        const QPointF tip(200, 300);
        struct Case {
            double dx;
            double dy;
            bool grabbed;
        };
        const std::array cases {
            Case { 0, 0, true },
            Case { -36, 0, true },
            Case { -37, 0, false },
            Case { 35.9, 0, true },
            Case { 36, 0, false },
            Case { 0, 7, true },
            Case { 0, 8, false },
            Case { 0, -64, true },
            Case { 0, -65, false },
            Case { -36, -64, true },
            Case { 35, 7.9, true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
            EXPECT_EQ(FixedPositionPickerModel::grabs(tip, tip + QPointF(c.dx, c.dy)), c.grabbed);
        }
    }

    TEST(FixedPositionPickerModelTest, StartsAtTheGivenPointOrTheDefaultOne)
    {
        FixedPositionPickerModel fresh;
        EXPECT_EQ(fresh.latitudeText(), u"59.940000"_s);
        EXPECT_EQ(fresh.longitudeText(), u"30.310000"_s);
        EXPECT_EQ(fresh.altitudeText(), QString());
        EXPECT_EQ(fresh.startZoom(), 9);

        MapView map;
        map.setSize(QSizeF(400, 300));
        FixedPositionPickerModel given;
        given.setMap(&map);
        given.setArguments(
            { { u"latitude"_s, 55.75 }, { u"longitude"_s, -37.6125 }, { u"altitude"_s, 150 } });
        EXPECT_EQ(given.latitudeText(), u"55.750000"_s);
        EXPECT_EQ(given.longitudeText(), u"-37.612500"_s);
        EXPECT_EQ(given.altitudeText(), u"150"_s);
        EXPECT_EQ(given.startZoom(), 15);
        EXPECT_DOUBLE_EQ(map.latitude(), 55.75);
        EXPECT_DOUBLE_EQ(map.longitude(), -37.6125);
        EXPECT_EQ(map.zoom(), 15);

        // A point out of range is no point.
        FixedPositionPickerModel broken;
        broken.setArguments({ { u"latitude"_s, 91.0 }, { u"longitude"_s, 30.0 } });
        EXPECT_EQ(broken.latitudeText(), u"59.940000"_s);
        EXPECT_EQ(broken.startZoom(), 9);
    }

    // The page opened for a result on a router; the fixes it closed with.
    struct PickerOnRouter {
        AppRouter router;
        QObject caller;
        std::optional<std::optional<PositionFix>> closedWith;
        FixedPositionPickerModel model;

        PickerOnRouter()
        {
            const int key = router.pushForResult(u"FixedPositionPicker"_s, {},
                PageKind::slideFromEnd, &caller, [this](const std::optional<QVariant>& result) {
                    closedWith = result ? std::optional(result->value<PositionFix>())
                                        : std::optional<PositionFix>();
                });
            model.setRouter(&router);
            model.setPageKey(key);
        }

        void type(const QString& latitude, const QString& longitude, const QString& altitude)
        {
            model.setLatitudeText(latitude);
            model.setLongitudeText(longitude);
            model.setAltitudeText(altitude);
        }
    };

    TEST(FixedPositionPickerModelTest, SaveReadsTheFieldsAndRefusesWhatMakesNoFix)
    {
        struct Case {
            const char* latitude;
            const char* longitude;
            const char* altitude;
        };
        const std::array refused {
            Case { "90.000001", "30", "" },
            Case { "nan", "30", "" },
            Case { "inf", "30", "" },
            Case { "1e400", "30", "" },
            Case { "59.94.1", "30", "" },
            Case { "59.9", "-180.0000001", "" },
            Case { "59.9", "30", "abc" },
            Case { "59.9", "30", "1e12" },
            Case { "", "30", "" },
        };
        for (const Case& c : refused) {
            SCOPED_TRACE(
                testing::Message() << c.latitude << " " << c.longitude << " " << c.altitude);
            PickerOnRouter picker;
            picker.type(QString::fromUtf8(c.latitude), QString::fromUtf8(c.longitude),
                QString::fromUtf8(c.altitude));
            picker.model.save();
            EXPECT_EQ(picker.model.error(), u"Проверьте широту, долготу и высоту"_s);
            EXPECT_FALSE(picker.closedWith.has_value());
        }

        struct Taken {
            Case typed;
            double latitude;
            double longitude;
            std::optional<double> altitude;
        };
        const std::array taken {
            Taken { { "90", "-180", "" }, 90, -180, std::nullopt },
            Taken { { " 59,5 ", "30,25", "12,4" }, 59.5, 30.25, 12.4 },
            Taken { { "-90", "180", "-30" }, -90, 180, -30 },
        };
        for (const Taken& t : taken) {
            SCOPED_TRACE(t.typed.latitude);
            PickerOnRouter picker;
            // An error from an earlier try goes with a fix.
            picker.type(u"x"_s, {}, {});
            picker.model.save();
            picker.type(QString::fromUtf8(t.typed.latitude), QString::fromUtf8(t.typed.longitude),
                QString::fromUtf8(t.typed.altitude));
            picker.model.save();
            EXPECT_EQ(picker.model.error(), QString());
            ASSERT_TRUE(picker.closedWith && *picker.closedWith);
            const PositionFix& fix = **picker.closedWith;
            EXPECT_DOUBLE_EQ(fix.lat, t.latitude);
            EXPECT_DOUBLE_EQ(fix.lon, t.longitude);
            EXPECT_EQ(fix.altitude, t.altitude);
            EXPECT_TRUE(fix.time.isValid());
        }
    }

    TEST(FixedPositionPickerModelTest, DraggingMovesThePinAndRewritesTheFieldsTypingMovesTheMap)
    {
        MapView map;
        map.setSize(QSizeF(400, 300));
        FixedPositionPickerModel model;
        model.setMap(&map);
        model.setArguments({ { u"latitude"_s, 59.94 }, { u"longitude"_s, 30.31 } });
        const QPointF tip = map.project(59.94, 30.31);
        EXPECT_EQ(tip, QPointF(200, 150));

        // A press beside the pin is the map's.
        EXPECT_FALSE(model.press(tip.x() - 37, tip.y()));
        EXPECT_FALSE(model.isDragging());

        model.setAltitudeText(u"abc"_s);
        model.save();
        ASSERT_FALSE(model.error().isEmpty());
        EXPECT_TRUE(model.press(tip.x() - 36, tip.y() + 7));
        EXPECT_TRUE(model.isDragging());
        model.move(tip.x() - 36 + 40, tip.y() + 7 - 30);
        const QVariantMap moved = map.unproject(tip.x() + 40, tip.y() - 30);
        EXPECT_DOUBLE_EQ(model.latitude(), moved.value(u"latitude"_s).toDouble());
        EXPECT_DOUBLE_EQ(model.longitude(), moved.value(u"longitude"_s).toDouble());
        EXPECT_EQ(model.latitudeText(), FixedPositionPickerModel::fmt(model.latitude()));
        EXPECT_EQ(model.longitudeText(), FixedPositionPickerModel::fmt(model.longitude()));
        EXPECT_EQ(model.latitudeText().section(u'.', 1).size(), 6);
        EXPECT_EQ(model.error(), QString());
        // The map stayed where it was.
        EXPECT_DOUBLE_EQ(map.latitude(), 59.94);
        model.release();
        EXPECT_FALSE(model.isDragging());
        model.move(0, 0);
        EXPECT_DOUBLE_EQ(model.latitude(), moved.value(u"latitude"_s).toDouble());

        // Completed fields move the pin and the map, at the zoom it has.
        map.setZoom(12);
        model.setLatitudeText(u"60,5"_s);
        model.setLongitudeText(u"29.25"_s);
        model.typed();
        EXPECT_DOUBLE_EQ(model.latitude(), 60.5);
        EXPECT_DOUBLE_EQ(model.longitude(), 29.25);
        // The camera keeps its centre in world units.
        EXPECT_NEAR(map.latitude(), 60.5, 1e-9);
        EXPECT_NEAR(map.longitude(), 29.25, 1e-9);
        EXPECT_EQ(map.zoom(), 12);
        // Fields that make no point change nothing.
        model.setLatitudeText(u"north"_s);
        model.typed();
        EXPECT_DOUBLE_EQ(model.latitude(), 60.5);
    }

    TEST(FixedPositionPickerModelTest, ZoomButtonsStayWithin2And19)
    {
        MapView map;
        map.setSize(QSizeF(400, 300));
        FixedPositionPickerModel model;
        model.setMap(&map);
        EXPECT_EQ(map.zoom(), 9);
        model.zoomBy(1);
        EXPECT_EQ(map.zoom(), 10);
        map.setZoom(18.6);
        model.zoomBy(1);
        EXPECT_EQ(map.zoom(), 19);
        model.zoomBy(1);
        EXPECT_EQ(map.zoom(), 19);
        map.setZoom(2.5);
        model.zoomBy(-1);
        EXPECT_EQ(map.zoom(), 2);
        EXPECT_DOUBLE_EQ(map.latitude(), 59.94);
    }

} // namespace
} // namespace korvane
