#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // QML must see the very objects C++ changes: a theme switched or a toast shown from C++ has
    // to reach the screen.
    TEST(QmlSingletonsTest, QmlSeesTheProcessWideInstances)
    {
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        QQmlComponent component(&engine);
        component.setData(
            "import QtQml\nimport Korvane\n"
            "QtObject { property QtObject theme: Theme; property QtObject toasts: Toasts;"
            " property bool dark: Theme.dark }",
            QUrl(u"qrc:/singletons.qml"_s));
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        EXPECT_EQ(object->property("theme").value<QObject*>(), Theme::instance());
        EXPECT_EQ(object->property("toasts").value<QObject*>(), Toasts::instance());

        const bool wasDark = Theme::instance()->isDark();
        Theme::instance()->setDark(!wasDark);
        EXPECT_EQ(object->property("dark").toBool(), !wasDark);
        Theme::instance()->setDark(wasDark);
    }

} // namespace
} // namespace korvane
