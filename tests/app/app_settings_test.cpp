/*
 * Checks the application settings from two sides: through QML bindings in a small component, and
 * through the setters of an object built directly in C++. Writes end up as texts in the
 * application database and return to the readers through live queries. The tests therefore wait
 * for a value to arrive instead of reading it right after the write.
 */
#include "app/app_settings.h"
#include "app/settings_access.h"

#include "app_fixture.h"

#include "support/task_runner.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::resultOf;

    // The engine belongs to this class and not to the base fixture, so it is destroyed before the
    // container it is attached to.
    class AppSettingsTest : public test::AppFixture {
    protected:
        void SetUp() override
        {
            // A fatal failure here keeps the test body from running on a database that was not
            // prepared.
            ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished);
            engine.addImportPath(u"qrc:/qt/qml"_s);
            container->attachTo(engine);
        }

        QQmlEngine engine;
    };

    // A QML binding follows a write made elsewhere once, and a write from QML is stored.
    TEST_F(AppSettingsTest, QmlBindingsFollowTheSetting)
    {
        QQmlComponent component(&engine);
        // The counter follows the cluster property alone, so the later theme change must leave it
        // untouched.
        component.setData("import QtQml\nimport Korvane\nQtObject {\n"
                          "    property bool cluster: AppSettings.mapCluster\n"
                          "    property string theme: AppSettings.appTheme\n"
                          "    property int changes: 0\n"
                          "    onClusterChanged: changes++\n"
                          "    function rotate() { AppSettings.mapRotate = true }\n"
                          "    function pickTheme(name) { AppSettings.appTheme = name }\n"
                          "}",
            QUrl());
        std::unique_ptr<QObject> view(component.create());
        ASSERT_TRUE(view) << component.errorString().toStdString();
        EXPECT_TRUE(view->property("cluster").toBool());
        EXPECT_EQ(view->property("theme").toString(), u"system"_s);
        // Set up, then only what follows counts.
        ASSERT_TRUE(test::waitUntil(
            [&] { return container->read(settingTextsProvider)->contains(u"map.cluster"_s); }));
        // Loading the stored value may already have fired the handler; from zero, the count of 1
        // below can only come from the write that follows.
        view->setProperty("changes", 0);

        // Goes around the QML object, as a write from another part of the application would.
        resultOf(saveSetting(*container, u"map.cluster"_s, u"false"_s));
        ASSERT_TRUE(test::waitUntil([&] { return !view->property("cluster").toBool(); }));
        EXPECT_EQ(view->property("changes").toInt(), 1);

        QMetaObject::invokeMethod(view.get(), "rotate");
        ASSERT_TRUE(test::waitUntil(
            [&] { return resultOf(appDb()->getSetting(u"map.rotate"_s)) == u"true"_s; }));

        // A name no reader would take back is not stored.
        QMetaObject::invokeMethod(view.get(), "pickTheme", Q_ARG(QVariant, u"Dark"_s));
        // The argument travels as a QVariant because an untyped QML function parameter has that
        // type.
        QMetaObject::invokeMethod(view.get(), "pickTheme", Q_ARG(QVariant, u"black"_s));
        ASSERT_TRUE(
            test::waitUntil([&] { return view->property("theme").toString() == u"black"_s; }));
        EXPECT_EQ(view->property("changes").toInt(), 1);
    }

    // Values the screens offer are stored in the form the readers take; others are refused.
    TEST_F(AppSettingsTest, PropertyWritesStoreReadableTexts)
    {
        auto settings = std::make_unique<AppSettings>(*container);
        // The unusable values come first: not a number, a negative radius, a zero interval, zip
        // level 4 and an accent in capitals.
        settings->setAreaRadiusKm(std::numeric_limits<double>::quiet_NaN());
        settings->setAreaRadiusKm(-5);
        settings->setPositionIntervalMin(0);
        settings->setGlyphZipLevel(4);
        settings->setAccent(u"BLUE"_s);
        settings->setMentionColor(u"off"_s);
        settings->setAreaRadiusKm(250);
        settings->setPositionIntervalMin(30);
        settings->setGlyphZipLevel(3);
        // Each setting is read back by its own live query: they come in any order.
        ASSERT_TRUE(test::waitUntil([&] {
            // The accent is left out of the wait, since no new value for it will arrive.
            return settings->glyphZipLevel() == 3 && settings->areaRadiusKm() == 250
                && settings->positionIntervalMin() == 30 && settings->mentionColor() == u"off"_s;
        })) << settings->glyphZipLevel()
            << " " << settings->areaRadiusKm() << " " << settings->positionIntervalMin();
        EXPECT_EQ(settings->accent(), u"teal"_s);
        // The text off is a valid choice that stands for no colour, so it is stored and read back
        // while the colour value stays invalid.
        EXPECT_FALSE(settings->mentionColorValue().isValid());
        // The setter takes a double, yet a whole number is stored without a decimal part.
        EXPECT_EQ(resultOf(appDb()->getSetting(u"nodes.area.radiusKm"_s)), u"250"_s);
        // Nothing was stored for the accent, so the teal read above is the default and not a saved
        // value.
        EXPECT_EQ(resultOf(appDb()->getSetting(u"app.accent"_s)), std::nullopt);
    }

} // namespace
} // namespace korvane
