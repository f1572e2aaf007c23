#include "app/async_provider_values.h"
#include "app/provider_container.h"

#include "core/common/error.h"
#include "data/database/app_database.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // What the builds and clean-ups of the providers below did, in order.
    QStringList events;

    void drainEvents() { QCoreApplication::processEvents(); }

    const Provider<int> sourceProvider("source", [](ProviderRef<int>& ref) {
        events << u"build source"_s;
        ref.onDispose([] { events << u"clean source"_s; });
        return 1;
    });

    const Provider<int> doubledProvider("doubled", [](ProviderRef<int>& ref) {
        const int value = ref.watch(sourceProvider) * 2;
        events << u"build doubled"_s;
        ref.onDispose([] { events << u"clean doubled"_s; });
        return value;
    });

    const Provider<int> plusOneProvider("plusOne", [](ProviderRef<int>& ref) {
        const int value = ref.watch(doubledProvider) + 1;
        events << u"build plusOne"_s;
        ref.onDispose([] { events << u"clean plusOne"_s; });
        return value;
    });

    const Provider<int> readerProvider("reader", [](ProviderRef<int>& ref) {
        const int value = ref.read(sourceProvider) + 100;
        events << u"build reader"_s;
        ref.onDispose([] { events << u"clean reader"_s; });
        return value;
    });

    const ProviderFamily<QString, QString> greetingProvider(
        "greeting", [](ProviderRef<QString>& ref, const QString& name) {
            events << u"build greeting "_s + name;
            return name + u" "_s + QString::number(ref.watch(sourceProvider));
        });

    const Provider<int> tickProvider(
        "tick",
        [](ProviderRef<int>& ref) {
            events << u"build tick"_s;
            ref.onDispose([] { events << u"clean tick"_s; });
            return 7;
        },
        ProviderLifetime::autoDispose);

    const Provider<int> tickWatcherProvider("tickWatcher",
        [](ProviderRef<int>& ref) { return ref.watch(tickProvider) + ref.watch(sourceProvider); });

    // A state whose setter the test keeps, to call it later.
    std::function<void(int)> keptSetter;
    const Provider<int> settableProvider("settable", [](ProviderRef<int>& ref) {
        keptSetter = ref.setter();
        ref.watch(sourceProvider);
        return 0;
    });

    // A change notifier: the object stays, its signal makes watchers rebuild.
    class Ticker : public QObject {
        Q_OBJECT
    public:
        int count = 0;
        void tick()
        {
            ++count;
            Q_EMIT ticked();
        }
    Q_SIGNALS:
        void ticked();
    };

    const Provider<std::shared_ptr<Ticker>> tickerProvider(
        "ticker", [](ProviderRef<std::shared_ptr<Ticker>>& ref) {
            events << u"build ticker"_s;
            auto ticker = std::make_shared<Ticker>();
            ref.notifyOn(ticker.get(), &Ticker::ticked);
            return ticker;
        });

    const Provider<int> tickCountProvider("tickCount", [](ProviderRef<int>& ref) {
        events << u"build tickCount"_s;
        return ref.watch(tickerProvider)->count;
    });

    int flakyBuilds = 0;
    const Provider<int> flakyProvider("flaky", [](ProviderRef<int>& ref) {
        ref.onDispose([] { events << u"clean flaky"_s; });
        if (++flakyBuilds == 1)
            throw Error(u"не сегодня"_s);
        return flakyBuilds;
    });

    const Provider<int> overriddenProvider("overridden", [](ProviderRef<int>&) { return 1; });

    class ProviderContainerTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            events.clear();
            keptSetter = {};
            flakyBuilds = 0;
        }
    };

    // Nothing is built before use; reading a provider builds what it watches first, once.
    TEST_F(ProviderContainerTest, BuildsLazilyInDependencyOrder)
    {
        ProviderContainer container;
        EXPECT_FALSE(container.isBuilt(sourceProvider));
        EXPECT_EQ(container.read(plusOneProvider), 3);
        EXPECT_EQ(container.read(plusOneProvider), 3);
        EXPECT_EQ(
            events, (QStringList { u"build source"_s, u"build doubled"_s, u"build plusOne"_s }));
    }

    // A watched change cleans up every watcher (the outermost first) and leaves them for their
    // next use; a provider that only read the changed one keeps its value.
    TEST_F(ProviderContainerTest, WatchedChangeCleansUpWatchersAndRebuildsOnNextUse)
    {
        ProviderContainer container;
        container.read(plusOneProvider);
        container.read(readerProvider);
        events.clear();

        container.set(sourceProvider, 5);
        EXPECT_EQ(events, (QStringList { u"clean plusOne"_s, u"clean doubled"_s }));
        EXPECT_FALSE(container.isBuilt(plusOneProvider));
        EXPECT_TRUE(container.isBuilt(readerProvider));
        EXPECT_EQ(container.read(readerProvider), 101);

        events.clear();
        EXPECT_EQ(container.read(plusOneProvider), 11);
        EXPECT_EQ(events, (QStringList { u"build doubled"_s, u"build plusOne"_s }));
    }

    // A listened provider comes back at once after a watched change and its listener hears the
    // new value once; an equal value changes nothing.
    TEST_F(ProviderContainerTest, ListenedProviderIsRebuiltAtOnce)
    {
        ProviderContainer container;
        QList<int> heard;
        ProviderSubscription subscription
            = container.listen(plusOneProvider, [&](const int& value) { heard << value; });
        container.set(sourceProvider, 2);
        EXPECT_TRUE(container.isBuilt(plusOneProvider));
        EXPECT_EQ(heard, QList<int> { 5 });

        container.set(sourceProvider, 2);
        EXPECT_EQ(heard, QList<int> { 5 });

        subscription.reset();
        container.set(sourceProvider, 3);
        EXPECT_EQ(heard, QList<int> { 5 });
        EXPECT_FALSE(container.isBuilt(plusOneProvider));
    }

    // A listener that asks for the current value first hears it at once and still every change.
    TEST_F(ProviderContainerTest, ListenerAskingForTheCurrentValueHearsItAndLaterChanges)
    {
        ProviderContainer container;
        QList<int> heard;
        ProviderSubscription subscription = container.listen(
            plusOneProvider, [&](const int& value) { heard << value; }, true);
        EXPECT_EQ(heard, QList<int> { 3 });
        container.set(sourceProvider, 2);
        EXPECT_EQ(heard, (QList<int> { 3, 5 }));
    }

    // A listener whose first call changes what the provider watches (as a chat feed raises its
    // own row limit when the unread count is already known) still has a built provider and hears
    // its new value; before, the provider was cleaned up with nobody listening, never came back
    // and the listener waited for ever.
    TEST_F(ProviderContainerTest, FirstCallChangingAWatchedProviderIsHeardAgain)
    {
        ProviderContainer container;
        QList<int> heard;
        ProviderSubscription subscription = container.listen(
            plusOneProvider,
            [&](const int& value) {
                heard << value;
                if (value < 10)
                    container.set(sourceProvider, 5);
            },
            true);
        EXPECT_TRUE(container.isBuilt(plusOneProvider));
        EXPECT_EQ(heard, (QList<int> { 3, 11 }));
        container.set(sourceProvider, 6);
        EXPECT_EQ(heard, (QList<int> { 3, 11, 13 }));
    }

    // Disposal runs every clean-up, the most recently built provider first.
    TEST_F(ProviderContainerTest, DisposesInReverseOrderOfBuilding)
    {
        {
            ProviderContainer container;
            container.read(plusOneProvider);
            container.read(readerProvider);
            events.clear();
        }
        EXPECT_EQ(events,
            (QStringList {
                u"clean reader"_s, u"clean plusOne"_s, u"clean doubled"_s, u"clean source"_s }));
    }

    // Each key has a provider of its own, built once and rebuilt when what it watched changes.
    TEST_F(ProviderContainerTest, FamilyKeepsOneProviderPerKey)
    {
        ProviderContainer container;
        EXPECT_EQ(container.read(greetingProvider(u"Аня"_s)), u"Аня 1"_s);
        EXPECT_EQ(container.read(greetingProvider(u"Аня"_s)), u"Аня 1"_s);
        EXPECT_EQ(container.read(greetingProvider(u"Боря"_s)), u"Боря 1"_s);
        EXPECT_EQ(events.count(u"build greeting Аня"_s), 1);

        container.set(sourceProvider, 2);
        EXPECT_FALSE(container.isBuilt(greetingProvider(u"Аня"_s)));
        EXPECT_EQ(container.read(greetingProvider(u"Боря"_s)), u"Боря 2"_s);
    }

    // An auto-disposed provider goes when its last listener or watcher goes, not while its
    // watcher is rebuilt, and not before the current work is done when it was only read.
    TEST_F(ProviderContainerTest, AutoDisposedProviderGoesWhenUnwatched)
    {
        ProviderContainer container;
        ProviderSubscription subscription
            = container.listen(tickWatcherProvider, [](const int&) {});
        container.set(sourceProvider, 3);
        drainEvents();
        EXPECT_EQ(events.count(u"build tick"_s), 1);
        EXPECT_EQ(events.count(u"clean tick"_s), 0);

        subscription.reset();
        container.invalidate(tickWatcherProvider);
        drainEvents();
        EXPECT_EQ(events.count(u"clean tick"_s), 1);
        EXPECT_FALSE(container.isBuilt(tickProvider));

        EXPECT_EQ(container.read(tickProvider), 7);
        EXPECT_TRUE(container.isBuilt(tickProvider));
        drainEvents();
        EXPECT_FALSE(container.isBuilt(tickProvider));
    }

    // A setter replaces the value it was handed out with; one from a disposed value does nothing.
    TEST_F(ProviderContainerTest, SetterOfADisposedValueDoesNothing)
    {
        ProviderContainer container;
        QList<int> heard;
        ProviderSubscription subscription
            = container.listen(settableProvider, [&](const int& value) { heard << value; });
        const std::function<void(int)> first = keptSetter;
        first(4);
        EXPECT_EQ(container.read(settableProvider), 4);

        container.set(sourceProvider, 9); // rebuilt: a new value, a new setter
        first(5);
        EXPECT_EQ(container.read(settableProvider), 0);
        keptSetter(6);
        EXPECT_EQ(heard, (QList<int> { 4, 0, 6 }));
    }

    // A change notifier keeps its object; its signal rebuilds watchers and calls its listeners.
    TEST_F(ProviderContainerTest, ChangeNotifierRebuildsWatchersAndKeepsItsObject)
    {
        ProviderContainer container;
        int notified = 0;
        ProviderSubscription subscription
            = container.listen(tickerProvider, [&](const std::shared_ptr<Ticker>&) { ++notified; });
        EXPECT_EQ(container.read(tickCountProvider), 0);
        container.read(tickerProvider)->tick();
        EXPECT_EQ(notified, 1);
        EXPECT_EQ(container.read(tickCountProvider), 1);
        EXPECT_EQ(events.count(u"build ticker"_s), 1);
        EXPECT_EQ(events.count(u"build tickCount"_s), 2);
    }

    // A build that throws leaves nothing behind; the reader gets the error and the next use
    // tries again.
    TEST_F(ProviderContainerTest, FailedBuildIsTriedAgainOnNextUse)
    {
        ProviderContainer container;
        EXPECT_THROW(container.read(flakyProvider), Error);
        EXPECT_FALSE(container.isBuilt(flakyProvider));
        EXPECT_EQ(events, QStringList { u"clean flaky"_s });
        EXPECT_EQ(container.read(flakyProvider), 2);
    }

    TEST_F(ProviderContainerTest, OverrideReplacesTheBuildInOneContainer)
    {
        ProviderContainer overridden;
        overridden.overrideValue(overriddenProvider, 42);
        EXPECT_EQ(overridden.read(overriddenProvider), 42);
        ProviderContainer plain;
        EXPECT_EQ(plain.read(overriddenProvider), 1);
    }

    // Changes made by listeners wait for the change in progress and then run in order.
    TEST_F(ProviderContainerTest, ChangesFromListenersRunOneAfterAnother)
    {
        ProviderContainer container;
        QStringList heard;
        ProviderSubscription onDoubled = container.listen(doubledProvider, [&](const int& value) {
            heard << u"doubled "_s + QString::number(value);
            if (value == 4)
                container.set(sourceProvider, 3);
        });
        ProviderSubscription onPlusOne = container.listen(plusOneProvider,
            [&](const int& value) { heard << u"plusOne "_s + QString::number(value); });
        container.set(sourceProvider, 2);
        EXPECT_EQ(heard,
            (QStringList { u"doubled 4"_s, u"plusOne 5"_s, u"doubled 6"_s, u"plusOne 7"_s }));
    }

    // --- asynchronous values

    std::shared_ptr<QPromise<QString>> pending;
    const Provider<AsyncValue<QString>> futureTextProvider(
        "futureText", [](ProviderRef<AsyncValue<QString>>& ref) {
            ref.watch(sourceProvider);
            pending = std::make_shared<QPromise<QString>>();
            pending->start();
            return futureValue(ref, pending->future());
        });

    TEST_F(ProviderContainerTest, FutureValueGoesFromLoadingToValueOrError)
    {
        ProviderContainer container;
        QList<AsyncValue<QString>> heard;
        ProviderSubscription subscription = container.listen(
            futureTextProvider, [&](const AsyncValue<QString>& value) { heard << value; });
        EXPECT_TRUE(container.read(futureTextProvider).isLoading());

        // A result for a value that has been replaced meanwhile is dropped.
        const std::shared_ptr<QPromise<QString>> replaced = pending;
        container.set(sourceProvider, 2);
        replaced->addResult(u"поздно"_s);
        replaced->finish();
        pending->addResult(u"готово"_s);
        pending->finish();
        ASSERT_TRUE(test::waitUntil([&] { return heard.last().hasValue(); }));
        EXPECT_EQ(heard.last(), AsyncValue<QString>::data(u"готово"_s));

        container.set(sourceProvider, 3);
        pending->setException(std::make_exception_ptr(Error(u"сбой"_s)));
        pending->finish();
        ASSERT_TRUE(test::waitUntil([&] { return heard.last().hasError(); }));
        EXPECT_EQ(heard.last().errorText(), u"сбой"_s);
        for (const AsyncValue<QString>& value : heard)
            EXPECT_NE(value.valueOr({}), u"поздно"_s);
    }

    QCoro::Task<int> failingTask()
    {
        throw Error(u"не вышло"_s);
        co_return 0;
    }

    const Provider<AsyncValue<int>> taskNumberProvider("taskNumber",
        [](ProviderRef<AsyncValue<int>>& ref) { return taskValue(ref, failingTask()); });

    TEST_F(ProviderContainerTest, TaskValueCarriesTheTaskError)
    {
        ProviderContainer container;
        EXPECT_EQ(container.read(taskNumberProvider).errorText(), u"не вышло"_s);
    }

    std::shared_ptr<AppDatabase> liveDb;
    const Provider<AsyncValue<QString>> settingTextProvider(
        "settingText", [](ProviderRef<AsyncValue<QString>>& ref) {
            return liveValue(ref, liveDb->watchSetting(u"x"_s),
                [](const std::optional<QString>& stored) { return stored.value_or(u"-"_s); });
        });

    // A stream follows the live query from loading through every committed change.
    TEST_F(ProviderContainerTest, LiveValueFollowsTheQuery)
    {
        QTemporaryDir dir;
        liveDb = AppDatabase::openApp(dir.path());
        {
            ProviderContainer container;
            QStringList heard;
            ProviderSubscription subscription = container.listen(settingTextProvider,
                [&](const AsyncValue<QString>& value) { heard << value.valueOr(u"loading"_s); });
            EXPECT_TRUE(container.read(settingTextProvider).isLoading());
            ASSERT_TRUE(test::waitUntil([&] { return heard == QStringList { u"-"_s }; }));
            liveDb->setSetting(u"x"_s, u"да"_s);
            ASSERT_TRUE(test::waitUntil([&] { return heard.size() == 2; }));
            EXPECT_EQ(heard.last(), u"да"_s);
        }
        liveDb.reset();
    }

    // QML reaches the container as the AppContainer singleton of its engine.
    TEST_F(ProviderContainerTest, IsTheAppContainerSingletonOfItsEngine)
    {
        ProviderContainer container;
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        EXPECT_EQ(ProviderContainer::attachedTo(&engine), nullptr);
        container.attachTo(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Korvane\nItem { property var c: AppContainer }",
            QUrl(u"qrc:/probe.qml"_s));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        std::unique_ptr<QObject> probe(component.create());
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->property("c").value<QObject*>(), &container);
    }

} // namespace
} // namespace korvane

#include "provider_container_test.moc"
