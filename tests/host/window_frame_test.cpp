#include "host/window_frame.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // What comes back from the preferences file is outside input: only four integers with a
    // plausible size are a frame.
    TEST(WindowFrameTest, ParsesStoredFramesAndRejectsCorruptOnes)
    {
        struct Case {
            QString text;
            std::optional<QRect> frame;
        };
        const Case cases[] = {
            { u"100,50,640,480"_s, QRect(100, 50, 640, 480) },
            { u" -1920 , 0 , 800 , 600 "_s, QRect(-1920, 0, 800, 600) },
            { u"0,0,1,1"_s, QRect(0, 0, 1, 1) },
            { QString(), std::nullopt },
            { u"garbage"_s, std::nullopt },
            { u"100,50,640"_s, std::nullopt },
            { u"100,50,640,480,1"_s, std::nullopt },
            { u"100,50,0,480"_s, std::nullopt },
            { u"100,50,640,-480"_s, std::nullopt },
            { u"100,50,640.5,480"_s, std::nullopt },
            { u"99999999999,0,640,480"_s, std::nullopt },
            { u"2000000,0,640,480"_s, std::nullopt },
            { u"0,0,200000,480"_s, std::nullopt },
            { u"@Rect(0 0 640 480)"_s, std::nullopt },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(parseWindowFrame(c.text), c.frame);
        }
        EXPECT_EQ(windowFrameText(QRect(-5, 7, 640, 480)), u"-5,7,640,480"_s);
        EXPECT_EQ(
            parseWindowFrame(windowFrameText(QRect(-5, 7, 640, 480))), QRect(-5, 7, 640, 480));
    }

    // A frame ends up wholly on one screen: the one it overlaps most, else the nearest; larger
    // than that screen, it shrinks to it.
    TEST(WindowFrameTest, ClampsFramesOntoAVisibleScreen)
    {
        const QRect left(0, 0, 1280, 1024);
        const QRect right(1280, 0, 1920, 1080);
        struct Case {
            const char* what;
            QRect frame;
            QList<QRect> screens;
            QRect expected;
        };
        const Case cases[] = {
            { "inside stays", QRect(100, 50, 640, 480), { left }, QRect(100, 50, 640, 480) },
            { "on the second screen stays", QRect(1500, 100, 800, 600), { left, right },
                QRect(1500, 100, 800, 600) },
            { "hanging off the right edge moves in", QRect(1000, 100, 640, 480), { left },
                QRect(640, 100, 640, 480) },
            { "above the top moves down", QRect(100, -300, 640, 480), { left },
                QRect(100, 0, 640, 480) },
            { "straddling goes to the larger overlap", QRect(1200, 100, 800, 600), { left, right },
                QRect(1280, 100, 800, 600) },
            { "far off goes to the nearest screen", QRect(5000, 4000, 640, 480), { left, right },
                QRect(2560, 600, 640, 480) },
            { "far off to the left goes to the first", QRect(-9000, 200, 640, 480), { left, right },
                QRect(0, 200, 640, 480) },
            { "a screen that was unplugged", QRect(-1920, 0, 1920, 1080), { left },
                QRect(0, 0, 1280, 1024) },
            { "larger than the screen shrinks", QRect(0, 0, 4000, 3000), { left },
                QRect(0, 0, 1280, 1024) },
            { "no screens: unchanged", QRect(5000, 5000, 640, 480), {},
                QRect(5000, 5000, 640, 480) },
            { "empty screen areas are skipped", QRect(5000, 5000, 640, 480), { QRect(), left },
                QRect(640, 544, 640, 480) },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(clampWindowFrame(c.frame, c.screens), c.expected);
        }
    }

} // namespace
} // namespace korvane
