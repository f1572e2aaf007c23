// The list port over a real QML ListView in an offscreen window, top-to-bottom and
// bottom-to-top: offsets count from the list's start, jumps build the rows there, the newest
// visible row is found, and scrollToItem reaches a row far away and places it as asked, also
// when the window builds rows in the background and a row's height comes with its layout.

#include "ui/kit/list_view_port.h"

#include "support/task_runner.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace korvane {
namespace {

    // 200 rows of 50 px in a 400 px high list with 8 px margins.
    class ListViewPortTest : public ::testing::TestWithParam<bool> {
    protected:
        ListViewPortTest()
        {
            window.resize(300, 400);
            QQmlComponent component(&engine);
            component.setData(QByteArrayLiteral("import QtQuick\n"
                                                "ListView {\n"
                                                "    width: 300; height: 400\n"
                                                "    topMargin: 8; bottomMargin: 8\n"
                                                "    model: 200\n"
                                                "    delegate: Rectangle {\n"
                                                "        required property int index\n"
                                                "        width: 300; height: 50\n"
                                                "    }\n"
                                                "}\n"),
                QUrl());
            list.reset(qobject_cast<QQuickItem*>(component.create()));
            EXPECT_NE(list, nullptr) << component.errorString().toStdString();
            list->setProperty("verticalLayoutDirection", GetParam() ? 3 : 0);
            list->setParentItem(window.contentItem());
            window.show();
            port = std::make_shared<ListViewPort>(list.get());
            port->layoutNow();
        }

        // Where row `index` stands in the viewport: its leading edge's distance from the
        // viewport's leading edge (the bottom of a bottom-to-top list).
        double leadingEdge(int index) const
        {
            const QQuickItem* row = port->itemAt(index);
            const double contentY = list->property("contentY").toDouble();
            const double top = row->y() - contentY;
            return GetParam() ? list->height() - (top + row->height()) : top;
        }

        QQmlEngine engine;
        QQuickWindow window;
        std::unique_ptr<QQuickItem> list;
        std::shared_ptr<ListViewPort> port;
    };

    TEST_P(ListViewPortTest, OffsetsCountFromTheListsStart)
    {
        ASSERT_TRUE(port->hasPosition());
        EXPECT_DOUBLE_EQ(port->offset(), 0);
        EXPECT_DOUBLE_EQ(port->viewport(), 400);
        EXPECT_DOUBLE_EQ(port->maxExtent(), 200 * 50 + 16 - 400);
        EXPECT_EQ(port->firstVisibleIndex(200), 0);
        EXPECT_EQ(port->itemState(0), ScrollPort::ItemState::mounted);
        EXPECT_EQ(port->itemState(150), ScrollPort::ItemState::none);

        port->jumpTo(5008);
        port->layoutNow();
        EXPECT_DOUBLE_EQ(port->offset(), 5008);
        // Row 100 starts 5000 px after the first row, itself 8 px after the start.
        EXPECT_EQ(port->firstVisibleIndex(200), 100);
        EXPECT_NEAR(leadingEdge(100), 0, 0.5);
        EXPECT_EQ(port->itemState(0), ScrollPort::ItemState::none);
    }

    TEST_P(ListViewPortTest, ScrollToItemReachesARowFarAwayAndAlignsIt)
    {
        const struct {
            int target;
            double alignment;
            double edge;
        } cases[] = { { 180, 0, 0 }, { 20, 1, 350 }, { 120, 0.5, 175 } };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.target);
            bool reached = false;
            ASSERT_TRUE(test::runTask(
                test::storeResult(
                    scrollToItem(port, c.target, 200, c.alignment, std::chrono::milliseconds(0)),
                    &reached))
                            .finished);
            EXPECT_TRUE(reached);
            port->layoutNow();
            EXPECT_NEAR(leadingEdge(c.target), c.edge, 0.5);
        }

        // Gone with its view, the port has no position and answers false.
        list.reset();
        EXPECT_FALSE(port->hasPosition());
        bool reached = true;
        ASSERT_TRUE(
            test::runTask(test::storeResult(scrollToItem(port, 10, 200), &reached)).finished);
        EXPECT_FALSE(reached);
    }

    TEST_P(ListViewPortTest, AListShorterThanItsViewStandsAtItsStart)
    {
        list->setProperty("model", 3);
        port->layoutNow();
        EXPECT_DOUBLE_EQ(port->maxExtent(), 0);
        EXPECT_DOUBLE_EQ(port->offset(), 0);
        EXPECT_EQ(port->firstVisibleIndex(3), 0);
        // Row 0 sits at the list's start, after the margin.
        EXPECT_NEAR(leadingEdge(0), 8, 0.5);
    }

    // What a window does with the rows near a list's viewport: it builds them in the background
    // between frames, a little at a time (here a millisecond's work every 50 ms).
    class SlowIncubation : public QObject, public QQmlIncubationController {
    public:
        SlowIncubation() { startTimer(50); }

    protected:
        void timerEvent(QTimerEvent*) override { incubateFor(1); }
    };

    TEST_P(ListViewPortTest, ScrollToItemReachesARowTheWindowWouldBuildLater)
    {
        // Rows of 50 with a 30 px chip over every tenth, built by a column whose height follows
        // once the window has laid it out, and 600 px of rows built ahead in the background.
        SlowIncubation incubation;
        engine.setIncubationController(&incubation);
        QQmlComponent component(&engine);
        component.setData(QByteArrayLiteral("import QtQuick\n"
                                            "ListView {\n"
                                            "    width: 300; height: 400\n"
                                            "    topMargin: 8; bottomMargin: 8\n"
                                            "    cacheBuffer: 600\n"
                                            "    model: 200\n"
                                            "    delegate: Column {\n"
                                            "        required property int index\n"
                                            "        width: 300\n"
                                            "        Loader {\n"
                                            "            active: index % 10 === 0\n"
                                            "            sourceComponent: Rectangle {\n"
                                            "                width: 300; height: 30\n"
                                            "            }\n"
                                            "        }\n"
                                            "        Rectangle { width: 300; height: 50 }\n"
                                            "    }\n"
                                            "}\n"),
            QUrl());
        std::unique_ptr<QQuickItem> chips(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_NE(chips, nullptr) << component.errorString().toStdString();
        chips->setProperty("verticalLayoutDirection", GetParam() ? 3 : 0);
        list->setVisible(false);
        chips->setParentItem(window.contentItem());
        port = std::make_shared<ListViewPort>(chips.get());
        list.reset(chips.release());
        port->layoutNow();

        // Each from where the one before ended: far away, then back, then the last row.
        const struct {
            int target;
            double alignment;
        } cases[] = { { 190, 0.9 }, { 40, 0.5 }, { 199, 0.9 } };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.target);
            bool reached = false;
            ASSERT_TRUE(test::runTask(
                test::storeResult(
                    scrollToItem(port, c.target, 200, c.alignment, std::chrono::milliseconds(0)),
                    &reached))
                            .finished);
            ASSERT_TRUE(reached);
            const QQuickItem* row = port->itemAt(c.target);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->height(), c.target % 10 == 0 ? 80 : 50);
            // The last row cannot go higher than the list's end allows.
            const double edge
                = c.target == 199 ? 400 - 8 - 50 : (400 - row->height()) * c.alignment;
            EXPECT_NEAR(leadingEdge(c.target), edge, 0.5);
        }
    }

    INSTANTIATE_TEST_SUITE_P(Directions, ListViewPortTest, ::testing::Bool(),
        [](const ::testing::TestParamInfo<bool>& info) {
            return info.param ? std::string("BottomToTop") : std::string("TopToBottom");
        });

} // namespace
} // namespace korvane
