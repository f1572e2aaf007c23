#include "ui/kit/toasts.h"

#include "core/async/virtual_clock.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(ToastDurationTest, ThreeSecondsPlusFortyMillisecondsPerCharacterUpToEight)
    {
        const struct {
            int characters;
            std::chrono::milliseconds expected;
        } cases[] = {
            { 0, 3000ms },
            { 1, 3040ms },
            { 50, 5000ms },
            { 124, 7960ms },
            { 125, 8000ms },
            { 126, 8000ms },
            { 500, 8000ms },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.characters) + " characters");
            EXPECT_EQ(toastDuration(QString(c.characters, u'я')), c.expected);
        }
        // Characters are UTF-16 units: an emoji outside the basic plane counts twice.
        EXPECT_EQ(toastDuration(u"😀"_s), 3080ms);
    }

    class ToastsTest : public ::testing::Test {
    protected:
        int idAt(int row) const { return toasts.data(toasts.index(row), Toasts::IdRole).toInt(); }
        QString textAt(int row) const
        {
            return toasts.data(toasts.index(row), Toasts::TextRole).toString();
        }

        VirtualClock clock;
        Toasts toasts { clock };
    };

    TEST_F(ToastsTest, ToastClosesAfterItsDisplayTime)
    {
        toasts.show(QString(50, u'x'), ToastKind::Info);
        ASSERT_EQ(toasts.count(), 1);
        EXPECT_EQ(toasts.data(toasts.index(0), Toasts::DurationRole).toInt(), 5000);
        clock.advance(4999ms);
        EXPECT_EQ(toasts.count(), 1);
        clock.advance(1ms);
        EXPECT_EQ(toasts.count(), 0);
    }

    TEST_F(ToastsTest, KindsAndNewestFirst)
    {
        toasts.success(u"Сохранено"_s);
        toasts.error(u"Нода не подтвердила команду"_s);
        toasts.show(u"Сведения"_s);
        ASSERT_EQ(toasts.count(), 3);
        EXPECT_EQ(textAt(0), u"Сведения"_s);
        EXPECT_EQ(toasts.data(toasts.index(0), Toasts::KindRole).toInt(), int(ToastKind::Info));
        EXPECT_EQ(toasts.data(toasts.index(1), Toasts::KindRole).toInt(), int(ToastKind::Error));
        EXPECT_EQ(toasts.data(toasts.index(2), Toasts::KindRole).toInt(), int(ToastKind::Success));
        EXPECT_FALSE(toasts.data(toasts.index(0), Toasts::TappableRole).toBool());
    }

    TEST_F(ToastsTest, TapClosesTheToastAndRunsItsActionOnce)
    {
        int runs = 0;
        int countWhenRun = -1;
        toasts.show(u"Открыть чат"_s, ToastKind::Info, [&] {
            ++runs;
            countWhenRun = toasts.count();
        });
        EXPECT_TRUE(toasts.data(toasts.index(0), Toasts::TappableRole).toBool());
        const int id = idAt(0);

        toasts.activate(id);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(countWhenRun, 0) << "the toast closes before its action runs";
        toasts.activate(id);
        clock.advance(10s);
        EXPECT_EQ(runs, 1);
    }

    TEST_F(ToastsTest, TimeoutAndCloseButtonNeverRunTheAction)
    {
        int runs = 0;
        toasts.show(u"a"_s, ToastKind::Info, [&] { ++runs; });
        toasts.show(u"b"_s, ToastKind::Info, [&] { ++runs; });
        toasts.dismiss(idAt(0));
        clock.advance(10s);
        EXPECT_EQ(toasts.count(), 0);
        EXPECT_EQ(runs, 0);
    }

    TEST_F(ToastsTest, TapWithoutActionJustCloses)
    {
        toasts.show(u"Готово"_s);
        toasts.activate(idAt(0));
        EXPECT_EQ(toasts.count(), 0);
    }

    TEST_F(ToastsTest, AtMostThreeVisibleAndTheOldestGivesWay)
    {
        QSignalSpy removed(&toasts, &QAbstractItemModel::rowsRemoved);
        for (const QString& text : { u"1"_s, u"2"_s, u"3"_s, u"4"_s })
            toasts.show(text);
        ASSERT_EQ(toasts.count(), Toasts::maxVisible);
        EXPECT_EQ(textAt(0), u"4"_s);
        EXPECT_EQ(textAt(2), u"2"_s);
        EXPECT_EQ(removed.count(), 1);
        // The pushed-out toast's timer is gone with it.
        EXPECT_EQ(clock.pendingTimers(), 3);
    }

    TEST_F(ToastsTest, RestingPointerPausesTheDisplayTime)
    {
        toasts.show(u"Нода перезагружается"_s); // 20 characters: 3800 ms
        const int id = idAt(0);
        clock.advance(1000ms);
        toasts.setHovered(id, true);
        clock.advance(20s);
        EXPECT_EQ(toasts.count(), 1);
        toasts.setHovered(id, false);
        clock.advance(2799ms);
        EXPECT_EQ(toasts.count(), 1);
        clock.advance(1ms);
        EXPECT_EQ(toasts.count(), 0);
    }

    TEST_F(ToastsTest, UnknownIdsAreIgnored)
    {
        toasts.show(u"x"_s);
        toasts.activate(999);
        toasts.dismiss(999);
        toasts.setHovered(999, true);
        EXPECT_EQ(toasts.count(), 1);
    }

    TEST(ToastsThreadTest, ShowFromAWorkerThreadArrivesOnTheGuiThread)
    {
        Toasts toasts { Clock::system() };
        QThread* worker = QThread::create([&] { toasts.error(u"Ошибка базы"_s); });
        worker->start();
        ASSERT_TRUE(worker->wait(5000));
        delete worker;
        ASSERT_TRUE(test::waitUntil([&] { return toasts.count() == 1; }));
        EXPECT_EQ(toasts.data(toasts.index(0), Toasts::TextRole).toString(), u"Ошибка базы"_s);
        EXPECT_EQ(toasts.thread(), QThread::currentThread());
    }

    TEST(ToastsThreadTest, SharedInstanceLivesOnTheGuiThreadWhoeverAsksFirst)
    {
        Toasts* shared = nullptr;
        QThread* worker = QThread::create([&] {
            shared = Toasts::instance();
            shared->success(u"Профиль сохранён"_s);
        });
        worker->start();
        ASSERT_TRUE(worker->wait(5000));
        delete worker;
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared, Toasts::instance());
        EXPECT_EQ(shared->thread(), QThread::currentThread());
        ASSERT_TRUE(test::waitUntil([&] { return shared->count() == 1; }));
        shared->dismiss(shared->data(shared->index(0), Toasts::IdRole).toInt());
    }

} // namespace
} // namespace korvane
