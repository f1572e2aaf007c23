#include "app/app_setting_keys.h"
#include "app/app_settings.h"
#include "app/preference_providers.h"
#include "app/settings_access.h"

#include "app_fixture.h"

#include "support/task_runner.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::resultOf;

    QString flag(bool on) { return on ? u"true"_s : u"false"_s; }

    // One preference: its key, its value shown as text, the default, and one readable text with
    // the value it gives.
    struct PreferenceCase {
        QString key;
        std::function<QString(ProviderContainer&)> show;
        QString fallback;
        QString text;
        QString shown;
        // Every non-empty text is a value of its own (a note, a release tag).
        bool anyText = false;
    };

    // `provider` is one of the global descriptors, which outlive every case.
    std::function<QString(ProviderContainer&)> flagOf(const Provider<bool>& provider)
    {
        return [&provider](ProviderContainer& c) { return flag(c.read(provider)); };
    }

    QString layoutWithHardware()
    {
        return NodeLayout().toggle(NodeRowField::hardware, true).encode();
    }

    QString someZones()
    {
        return JammerZones(
            { JammerZones::Box { 50, 51, 30, 31 } }, std::nullopt, std::nullopt, true)
            .encode();
    }

    std::vector<PreferenceCase> preferenceCases()
    {
        using C = ProviderContainer;
        return {
            { u"app.theme"_s, [](C& c) { return appThemeName(c.read(appThemeProvider)); },
                u"system"_s, u"dark"_s, u"dark"_s },
            { u"app.accent"_s, [](C& c) { return c.read(accentProvider).key; }, u"teal"_s,
                u"blue"_s, u"blue"_s },
            { u"app.mentionColor"_s,
                [](C& c) {
                    const std::optional<Accent>& accent = c.read(mentionColorProvider);
                    return accent ? accent->key : u"no colour"_s;
                },
                u"green"_s, u"off"_s, u"no colour"_s },
            { u"app.orientation"_s,
                [](C& c) { return screenOrientationName(c.read(screenOrientationProvider)); },
                u"auto"_s, u"landscape"_s, u"landscape"_s },
            { u"map.style"_s, [](C& c) { return mapStyleName(c.read(mapStyleProvider)); },
                u"auto"_s, u"topo"_s, u"topo"_s },
            { u"map.cluster"_s, flagOf(mapClusterProvider), u"true"_s, u"false"_s, u"false"_s },
            { u"map.rotate"_s, flagOf(mapRotateProvider), u"false"_s, u"true"_s, u"true"_s },
            { u"map.correction"_s, flagOf(positionCorrectionProvider), u"false"_s, u"true"_s,
                u"true"_s },
            { u"nodes.area.enabled"_s, flagOf(areaEnabledProvider), u"false"_s, u"true"_s,
                u"true"_s },
            { u"nodes.area.radiusKm"_s,
                [](C& c) { return QString::number(c.read(areaRadiusProvider)); }, u"100"_s,
                u"12.5"_s, u"12.5"_s },
            { u"nodes.area.center"_s,
                [](C& c) {
                    const std::optional<GeoPoint>& centre = c.read(areaCenterProvider);
                    return centre ? formatLatLon(*centre) : u"no centre"_s;
                },
                u"no centre"_s, u"55.75000, 37.62000"_s, u"55.75000, 37.62000"_s },
            { u"chat.showImages"_s, flagOf(showImagesProvider), u"true"_s, u"false"_s, u"false"_s },
            { u"messages.showIgnored"_s, flagOf(showIgnoredMessagesProvider), u"false"_s, u"true"_s,
                u"true"_s },
            { u"messages.filter.on"_s, flagOf(_messageFilterOnProvider), u"false"_s, u"true"_s,
                u"true"_s },
            { u"messages.filter.offChats"_s,
                [](C& c) {
                    const QSet<QString>& ids = c.read(messageFilterOffChatsProvider);
                    QStringList sorted(ids.begin(), ids.end());
                    std::sort(sorted.begin(), sorted.end());
                    return sorted.join(u'|');
                },
                u""_s, uR"(["longfast","dm:42","longfast"])"_s, u"dm:42|longfast"_s },
            { u"chat.recentReactions"_s,
                [](C& c) { return c.read(recentReactionsProvider).join(u'|'); }, u""_s,
                uR"(["🔥","👍"])"_s, u"🔥|👍"_s },
            { u"chat.glyphZipLevel"_s,
                [](C& c) { return QString::number(c.read(glyphZipLevelProvider)); }, u"0"_s, u"2"_s,
                u"2"_s },
            { u"position.share"_s, flagOf(positionShareProvider), u"false"_s, u"true"_s,
                u"true"_s },
            { u"position.intervalMin"_s,
                [](C& c) { return QString::number(c.read(positionIntervalProvider)); }, u"15"_s,
                u"30"_s, u"30"_s },
            { u"connection.autoConnect"_s, flagOf(autoConnectProvider), u"true"_s, u"false"_s,
                u"false"_s },
            { u"update.autoCheck"_s, flagOf(updateAutoCheckProvider), u"true"_s, u"false"_s,
                u"false"_s },
            { u"update.dismissed"_s,
                [](C& c) { return c.read(_updateDismissedProvider).value_or(u"nothing"_s); },
                u"nothing"_s, u"v2.1.0"_s, u"v2.1.0"_s, true },
            { u"nodes.layout"_s, [](C& c) { return c.read(nodeLayoutProvider).encode(); },
                NodeLayout().encode(), layoutWithHardware(), layoutWithHardware() },
            { u"mirror.jammerZones"_s, [](C& c) { return c.read(jammerZonesProvider).encode(); },
                JammerZones().encode(), someZones(), someZones() },
            { u"node.mute.7"_s, [](C& c) { return flag(c.read(nodeMutedProvider(7))); }, u"false"_s,
                u"true"_s, u"true"_s },
            { u"node.note.7"_s, [](C& c) { return c.read(nodeNoteProvider(7)); }, u""_s,
                u"Дача у озера"_s, u"Дача у озера"_s, true },
        };
    }

    // Texts no reader of the table takes (unless any text is a value of the key).
    const QStringList garbage = { u""_s, u"мусор ✓"_s, u"["_s, uR"({"zones":)"_s, u"null"_s,
        u"NaN"_s, u"inf"_s, u"-5"_s, u"1e309"_s, u"FALSE"_s, u"TRUE"_s };

    class PreferenceProvidersTest : public test::AppFixture {
    protected:
        void prepare() { ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished); }

        void switchTo(quint32 nodeNum)
        {
            ASSERT_TRUE(test::runTask(switchNodeDb(*container, nodeNum)).finished);
        }

        // Stores `text` under every key of `cases`.
        void storeAll(const std::vector<PreferenceCase>& cases, const QString& text)
        {
            // One transaction, so the live queries run once for all keys.
            QStringList keys;
            for (const PreferenceCase& preference : cases)
                keys << preference.key;
            resultOf(appDb()->database().transaction([keys, text](Connection& connection) {
                for (const QString& key : keys)
                    connection.execute(
                        u"INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)"_s,
                        { key, text });
            }));
        }

        // Waits until every provider of `cases` has read the text stored under its key.
        bool seenAll(const std::vector<PreferenceCase>& cases, const std::optional<QString>& text)
        {
            const std::shared_ptr<SettingTexts> seen = container->read(settingTextsProvider);
            return test::waitUntil([&] {
                return std::all_of(cases.begin(), cases.end(), [&](const PreferenceCase& p) {
                    return seen->contains(p.key) && seen->value(p.key) == text;
                });
            });
        }

        void storeReadable(const std::vector<PreferenceCase>& cases)
        {
            QFuture<qint64> last;
            for (const PreferenceCase& preference : cases)
                last = appDb()->setSetting(preference.key, preference.text);
            resultOf(last);
        }

        bool seenReadable(const std::vector<PreferenceCase>& cases)
        {
            const std::shared_ptr<SettingTexts> seen = container->read(settingTextsProvider);
            return test::waitUntil([&] {
                return std::all_of(cases.begin(), cases.end(),
                    [&](const PreferenceCase& p) { return seen->value(p.key) == p.text; });
            });
        }

        void expectShown(const std::vector<PreferenceCase>& cases,
            const std::function<QString(const PreferenceCase&)>& expected)
        {
            for (const PreferenceCase& preference : cases) {
                SCOPED_TRACE(preference.key.toStdString());
                EXPECT_EQ(preference.show(*container), expected(preference));
            }
        }
    };

    // Every preference holds its default while loading, when its key is missing and when the
    // stored text is unreadable, and the value of a readable text.
    TEST_F(PreferenceProvidersTest, EveryKeyFallsBackToItsDefault)
    {
        prepare();
        const std::vector<PreferenceCase> cases = preferenceCases();
        const auto fallback = [](const PreferenceCase& p) { return p.fallback; };
        expectShown(cases, fallback);
        ASSERT_TRUE(seenAll(cases, std::nullopt));
        expectShown(cases, fallback);

        for (const QString& text : garbage) {
            SCOPED_TRACE(text.toStdString());
            storeAll(cases, text);
            ASSERT_TRUE(seenAll(cases, text));
            expectShown(cases, [&text](const PreferenceCase& p) {
                return p.anyText && !text.isEmpty() ? text : p.fallback;
            });
        }

        storeReadable(cases);
        ASSERT_TRUE(seenReadable(cases));
        expectShown(cases, [](const PreferenceCase& p) { return p.shown; });
        // Another node's members of the families keep their defaults.
        EXPECT_FALSE(container->read(nodeMutedProvider(8)));
        EXPECT_EQ(container->read(nodeNoteProvider(8)), u""_s);
    }

    // Numbers a screen or an imported file might leave: only well-formed values within the
    // key's range are taken.
    TEST_F(PreferenceProvidersTest, NumbersOutsideTheirRangeReadAsDefault)
    {
        const struct {
            QString text;
            double radiusKm;
            int intervalMin;
            int glyphLevel;
        } cases[] = {
            { u"12.5"_s, 12.5, 15, 0 },
            { u"250"_s, 250, 250, 0 },
            { u"3"_s, 3, 3, 3 },
            { u"0"_s, 100, 15, 0 },
            { u"-5"_s, 100, 15, 0 },
            { u"4"_s, 4, 4, 0 },
            { u"15.5"_s, 15.5, 15, 0 },
            { u"1e309"_s, 100, 15, 0 },
            { u"9999999999999"_s, 9999999999999.0, 15, 0 },
            { u"NaN"_s, 100, 15, 0 },
            { u"inf"_s, 100, 15, 0 },
            { u""_s, 100, 15, 0 },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.text.toStdString());
            EXPECT_EQ(parseAreaRadius(testCase.text), testCase.radiusKm);
            EXPECT_EQ(parsePositionInterval(testCase.text), testCase.intervalMin);
            EXPECT_EQ(parseGlyphZipLevel(testCase.text), testCase.glyphLevel);
        }
    }

    // A write through saveSetting reaches a listening provider and the QML property once; the
    // same text again changes nothing.
    TEST_F(PreferenceProvidersTest, WriteReachesWatchersOnce)
    {
        prepare();
        QList<bool> heard;
        ProviderSubscription listening
            = container->listen(mapClusterProvider, [&](const bool& on) { heard << on; });
        AppSettings settings(*container);
        QSignalSpy changes(&settings, &AppSettings::mapClusterChanged);
        std::vector<PreferenceCase> cluster = preferenceCases();
        std::erase_if(cluster, [](const PreferenceCase& p) { return p.key != u"map.cluster"_s; });
        ASSERT_TRUE(seenAll(cluster, std::nullopt));
        ASSERT_TRUE(heard.isEmpty());

        resultOf(saveSetting(*container, AppSettingKeys::mapCluster(), u"false"_s));
        ASSERT_TRUE(test::waitUntil([&] { return heard.size() == 1; }));
        EXPECT_EQ(heard, QList<bool> { false });
        EXPECT_EQ(changes.count(), 1);
        EXPECT_FALSE(settings.mapCluster());

        // The same text, then a write of another key as a barrier for anything late.
        resultOf(saveSetting(*container, AppSettingKeys::mapCluster(), u"false"_s));
        resultOf(saveSetting(*container, AppSettingKeys::mapRotate(), u"true"_s));
        ASSERT_TRUE(test::waitUntil([&] { return settings.mapRotate(); }));
        EXPECT_EQ(heard.size(), 1);
        EXPECT_EQ(changes.count(), 1);

        // Written by the property, read back through the provider.
        settings.setMapCluster(true);
        ASSERT_TRUE(test::waitUntil([&] { return heard.size() == 2; }));
        EXPECT_TRUE(heard.last());
        EXPECT_EQ(changes.count(), 2);
        EXPECT_EQ(resultOf(appDb()->getSetting(u"map.cluster"_s)), u"true"_s);
    }

    // A node database switch rebuilds every preference on the new database with the same value:
    // no property of the settings object changes.
    TEST_F(PreferenceProvidersTest, SwitchKeepsEveryValue)
    {
        prepare();
        const std::vector<PreferenceCase> cases = preferenceCases();
        storeReadable(cases);
        AppSettings settings(*container);
        for (const PreferenceCase& preference : cases)
            preference.show(*container);
        ASSERT_TRUE(seenReadable(cases));

        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const QMetaObject& meta = AppSettings::staticMetaObject;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            spies.push_back(
                std::make_unique<QSignalSpy>(&settings, meta.property(i).notifySignal()));
        const std::shared_ptr<AppDatabase> before = database();

        switchTo(5);
        ASSERT_NE(database(), before);
        expectShown(cases, [](const PreferenceCase& p) { return p.shown; });
        // A write after the switch comes after the first reads on the new database.
        resultOf(saveSetting(*container, AppSettingKeys::positionIntervalMin(), u"60"_s));
        ASSERT_TRUE(test::waitUntil([&] { return settings.positionIntervalMin() == 60; }));

        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            SCOPED_TRACE(property.name());
            const bool interval = property.name() == QByteArrayView("positionIntervalMin");
            EXPECT_EQ(spies[i - meta.propertyOffset()]->count(), interval ? 1 : 0);
        }
        EXPECT_TRUE(settings.positionShare());
        EXPECT_EQ(settings.appTheme(), u"dark"_s);
        EXPECT_EQ(settings.areaCenter(), u"55.75000, 37.62000"_s);
        EXPECT_EQ(settings.messageFilterOffChats(), QStringList({ u"dm:42"_s, u"longfast"_s }));
        EXPECT_EQ(container->read(nodeNoteProvider(7)), u"Дача у озера"_s);
    }

} // namespace
} // namespace korvane
