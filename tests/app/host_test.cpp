#include <QProcess>

#include <gtest/gtest.h>

namespace korvane {
namespace {

    // The host executable starts offscreen, shows its window, and ends with status 0 when its
    // window is closed (here through SIGTERM, which closes every window).
    TEST(HostTest, StartsShowsWindowAndExitsCleanlyWhenClosed)
    {
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("korvane.host.info=true"));
        host.setProcessEnvironment(env);
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(QStringLiteral(KORVANE_HOST_BINARY), {});
        ASSERT_TRUE(host.waitForStarted(10000));

        QByteArray output;
        while (!output.contains("main window shown") && host.waitForReadyRead(30000))
            output += host.readAll();
        ASSERT_TRUE(output.contains("main window shown")) << output.toStdString();

        host.terminate();
        ASSERT_TRUE(host.waitForFinished(30000));
        output += host.readAll();
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(host.exitCode(), 0) << output.toStdString();
    }

} // namespace
} // namespace korvane
