#include "ui/kit/order_hold.h"

#include "core/async/virtual_clock.h"
#include "ui/kit/keyed_list_model.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    class KeyRows final : public KeyedListModel {
    public:
        int rowCount(const QModelIndex& parent = {}) const override
        {
            return parent.isValid() ? 0 : int(m_rows.size());
        }
        QVariant data(const QModelIndex& index, int role) const override
        {
            return role == Qt::DisplayRole && checkIndex(index) ? QVariant(m_rows.at(index.row()))
                                                                : QVariant();
        }
        void setRows(const QStringList& rows)
        {
            applyRows(m_rows, rows, [](const QString& row) { return row; });
        }
        const QStringList& rows() const { return m_rows; }

    private:
        QStringList m_rows;
    };

    // Steps as "<what>:<held after it>": hover+/hover- (the pointer enters or leaves the list),
    // at<x> (the pointer is at x, y 10 of the window, as every hover event reports it, the one
    // that begins the hover too), area<w> (the list is w wide in the window; area0: hidden, or
    // its window not the active one), press+/press-, move+/move-, linger (the hold as after a
    // press, as a page made by a selection takes it), and "<n>ms" (time passes).
    struct Case {
        const char* name;
        QStringList steps;
    };

    TEST(OrderHoldTest, HoldsWhileTheUserAimsAtTheListAndAWhileAfter)
    {
        const qint64 linger = OrderHold::lingerTime.count();
        const QString justBefore = u"%1ms"_s.arg(linger - 1);
        const Case cases[] = {
            // The list shown, laid out or moved under a pointer that did not move.
            { "a hover that begins under a still pointer",
                { u"at5:0"_s, u"hover+:1"_s, u"at5:1"_s, justBefore + u":1"_s, u"at5:1"_s,
                    u"1ms:0"_s, u"60000ms:0"_s, u"at5:0"_s, u"hover-:0"_s } },
            { "a hover that begins where the pointer was not seen before",
                { u"area300:0"_s, u"at400:0"_s, u"hover+:1"_s, u"at5:1"_s, justBefore + u":1"_s,
                    u"1ms:0"_s, u"hover-:0"_s } },
            { "the pointer moving over the list, then resting",
                { u"hover+:1"_s, u"at5:1"_s, u"at6:1"_s, u"60000ms:1"_s, u"at7:1"_s, u"at7:1"_s,
                    u"60000ms:1"_s, u"hover-:0"_s, u"60000ms:0"_s } },
            { "the pointer moving beside the list", { u"at5:0"_s, u"at6:0"_s, u"at7:0"_s } },
            { "the pointer leaves",
                { u"hover+:1"_s, u"at5:1"_s, u"at6:1"_s, u"hover-:0"_s, u"at7:0"_s, u"hover+:1"_s,
                    u"at7:1"_s, justBefore + u":1"_s, u"1ms:0"_s } },
            // The window resized, another window active for a while, the page hidden and shown
            // again: the pointer rests where the user did not bring it.
            { "the list changes under a resting pointer",
                { u"area300:0"_s, u"hover+:1"_s, u"at5:1"_s, u"at6:1"_s, u"60000ms:1"_s,
                    u"area250:0"_s, u"60000ms:0"_s, u"area0:0"_s, u"area250:0"_s, u"at6:0"_s,
                    u"at7:1"_s, u"60000ms:1"_s } },
            { "a press", { u"press+:1"_s, u"press-:1"_s, justBefore + u":1"_s, u"1ms:0"_s } },
            { "a fling",
                { u"move+:1"_s, u"60000ms:1"_s, u"move-:1"_s, justBefore + u":1"_s, u"1ms:0"_s } },
            { "a second press starts the wait again",
                { u"press+:1"_s, u"press-:1"_s, justBefore + u":1"_s, u"press+:1"_s, u"press-:1"_s,
                    justBefore + u":1"_s, u"1ms:0"_s } },
            { "the pointer stays after its click",
                { u"hover+:1"_s, u"at5:1"_s, u"at6:1"_s, u"press+:1"_s, u"press-:1"_s,
                    u"60000ms:1"_s, u"hover-:0"_s } },
            { "a click by a pointer that had not moved",
                { u"at5:0"_s, u"hover+:1"_s, u"at5:1"_s, u"60000ms:0"_s, u"press+:1"_s,
                    u"press-:1"_s, u"60000ms:1"_s, u"hover-:0"_s } },
            // The page a selection in a wide window made under the pointer that chose the row.
            { "a hover that begins while a press holds",
                { u"linger:1"_s, u"hover+:1"_s, u"at5:1"_s, justBefore + u":1"_s, u"1ms:1"_s,
                    u"60000ms:1"_s, u"hover-:0"_s } },
            { "a hover that begins after a press's while",
                { u"linger:1"_s, justBefore + u":1"_s, u"1ms:0"_s, u"hover+:1"_s, u"at5:1"_s,
                    justBefore + u":1"_s, u"1ms:0"_s } },
            { "the pointer leaves right after a scroll",
                { u"hover+:1"_s, u"move+:1"_s, u"move-:1"_s, u"at5:1"_s, u"hover-:1"_s,
                    justBefore + u":1"_s, u"1ms:0"_s } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            VirtualClock clock;
            KeyRows rows;
            OrderHold hold(rows, clock);
            for (const QString& step : c.steps) {
                SCOPED_TRACE(step.toStdString());
                const QString what = step.section(u':', 0, 0);
                if (what.endsWith(u"ms"_s))
                    clock.advance(std::chrono::milliseconds(what.chopped(2).toLongLong()));
                else if (what.startsWith(u"hover"_s))
                    hold.setHovered(what.endsWith(u'+'));
                else if (what.startsWith(u"area"_s))
                    hold.setArea(QRectF(0, 0, what.mid(4).toDouble(), 100));
                else if (what.startsWith(u"at"_s))
                    hold.setPointer(QPointF(what.mid(2).toDouble(), 10));
                else if (what == u"linger"_s)
                    hold.linger();
                else if (what.startsWith(u"press"_s))
                    hold.setPressed(what.endsWith(u'+'));
                else
                    hold.setMoving(what.endsWith(u'+'));
                const bool held = step.section(u':', 1) == u"1"_s;
                EXPECT_EQ(hold.isHeld(), held);
                EXPECT_EQ(rows.isOrderHeld(), held);
            }
        }
    }

    // The order that waited shows in one batch when the hold lets go, here when its time is up.
    TEST(OrderHoldTest, LettingGoAppliesTheWaitingOrder)
    {
        VirtualClock clock;
        KeyRows rows;
        rows.setRows({ u"a"_s, u"b"_s, u"c"_s });
        OrderHold hold(rows, clock);
        hold.setPressed(true);
        hold.setPressed(false);
        rows.setRows({ u"c"_s, u"a"_s, u"b"_s });
        EXPECT_EQ(rows.rows(), (QStringList { u"a"_s, u"b"_s, u"c"_s }));
        clock.advance(OrderHold::lingerTime);
        EXPECT_FALSE(hold.isHeld());
        EXPECT_EQ(rows.rows(), (QStringList { u"c"_s, u"a"_s, u"b"_s }));
    }

} // namespace
} // namespace korvane
