// QML warnings fail the tests: a Qt Quick Test rig run over a file with a planted warning fails
// with the warning in its output, wherever the warning comes (in a test, while the file loads,
// when the engine ends), and a GoogleTest test that makes QML warn fails.

#include "support/test_support.h"

#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    struct RigRun {
        bool finished = false;
        int exitCode = -1;
        QString output;
    };

    // One run of the view kit's Quick Test rig over one file of planted_qml.
    RigRun runKitRig(const char* file)
    {
        QProcess rig;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        rig.setProcessEnvironment(environment);
        rig.setProcessChannelMode(QProcess::MergedChannels);
        rig.start(QStringLiteral(KORVANE_KIT_QUICK_TEST),
            { u"-input"_s, QStringLiteral(KORVANE_PLANTED_QML) + u'/' + QLatin1String(file) });
        RigRun run;
        run.finished = rig.waitForFinished(60000);
        if (!run.finished)
            rig.kill();
        run.exitCode = rig.exitCode();
        run.output = QString::fromUtf8(rig.readAll());
        return run;
    }

    struct PlantedCase {
        const char* name;
        const char* file;
        const char* warning;
    };

    void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

    class QmlWarningsRigTest : public ::testing::TestWithParam<PlantedCase> { };

    TEST_P(QmlWarningsRigTest, ARigRunWithAPlantedWarningFails)
    {
        const RigRun run = runKitRig(GetParam().file);
        ASSERT_TRUE(run.finished) << run.output.toStdString();
        EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
        // Every test of the file passed: the warning alone fails the run, and says why.
        EXPECT_TRUE(run.output.contains(u", 0 failed,"_s)) << run.output.toStdString();
        const qsizetype summary
            = run.output.indexOf(u"QML warning(s) in this run, which fails it"_s);
        ASSERT_GE(summary, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.mid(summary).contains(QString::fromUtf8(GetParam().warning)))
            << run.output.toStdString();
    }

    INSTANTIATE_TEST_SUITE_P(Planted, QmlWarningsRigTest,
        ::testing::Values(PlantedCase { "TypeErrorInATest", "tst_type_error.qml",
                              "TypeError: Cannot read property 'width' of null" },
            PlantedCase { "BindingLoop", "tst_binding_loop.qml", "Binding loop detected" },
            PlantedCase { "ConsoleWhileLoading", "tst_console_while_loading.qml",
                "planted warning while loading" },
            PlantedCase { "ObjectHalfMadeAtEngineEnd", "tst_engine_destruction.qml",
                "in the process of being created at engine destruction" }),
        [](const auto& info) { return std::string(info.param.name); });

    // The same rig over a file without a warning passes.
    TEST(QmlWarningsTest, ARigRunWithoutAWarningPasses)
    {
        const RigRun run = runKitRig("tst_clean.qml");
        ASSERT_TRUE(run.finished) << run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(u"QML warning"_s)) << run.output.toStdString();
    }

    // In a GoogleTest binary a QML warning fails the test that runs when it comes (run in a
    // child process, whose failure is the point).
    TEST(QmlWarningsTest, AWarningFailsTheRunningGoogleTest)
    {
        if (test::isChildRun()) {
            QQmlEngine engine;
            QQmlComponent component(&engine);
            component.setData("import QtQuick\n"
                              "Item {\n"
                              "    property Item nothing: null\n"
                              "    width: nothing.width\n"
                              "}\n",
                QUrl(u"file:///planted/Planted.qml"_s));
            const std::unique_ptr<QObject> made(component.create());
            EXPECT_NE(made, nullptr);
            return;
        }
        const test::ChildRun child = test::runInChild({});
        ASSERT_TRUE(child.finished) << child.output.toStdString();
        EXPECT_NE(child.exitCode, 0) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(
            u"QML warning: file:///planted/Planted.qml:4:5: TypeError: Cannot read property 'width' of null"_s))
            << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(
            u"[  FAILED  ] QmlWarningsTest.AWarningFailsTheRunningGoogleTest"_s))
            << child.output.toStdString();
    }

} // namespace
} // namespace korvane
