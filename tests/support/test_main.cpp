// Shared main of every test binary: pins zone and locale, creates the Qt application object
// (offscreen GUI platform) and switches standard paths to test mode before any test runs. A QML
// warning, or a request to a host outside this machine, fails the test that runs when it comes,
// and the whole run when it comes outside a test.

#include "support/loopback_only_network.h"
#include "support/qml_warnings.h"

#include <QGuiApplication>
#include <QLocale>
#include <QStandardPaths>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char* argv[])
{
    ::setenv("TZ", "Europe/Moscow", 1);
    ::tzset();
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    ::testing::InitGoogleMock(&argc, argv);
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    QStandardPaths::setTestModeEnabled(true);

    if (!korvane::test::LoopbackOnlyNetwork::install()) {
        std::printf("no loopback port for refusing requests outside this machine\n");
        return 1;
    }
    korvane::test::LoopbackOnlyNetwork::setListener([](const QString& request) {
        if (!::testing::UnitTest::GetInstance()->current_test_info())
            return false;
        ADD_FAILURE() << request.toStdString();
        return true;
    });

    korvane::test::QmlWarnings::watch();
    korvane::test::QmlWarnings::setListener([](const QString& warning) {
        if (!::testing::UnitTest::GetInstance()->current_test_info())
            return false;
        ADD_FAILURE() << "QML warning: " << warning.toStdString();
        return true;
    });
    const int failed = RUN_ALL_TESTS();
    const QStringList outside = korvane::test::QmlWarnings::take();
    for (const QString& warning : outside)
        std::printf(
            "QML warning outside the tests, which fails the run: %s\n", qUtf8Printable(warning));
    const QStringList requests = korvane::test::LoopbackOnlyNetwork::take();
    for (const QString& request : requests)
        std::printf("Outside the tests, which fails the run: %s\n", qUtf8Printable(request));
    std::fflush(stdout);
    return failed != 0 || !outside.isEmpty() || !requests.isEmpty() ? 1 : 0;
}
