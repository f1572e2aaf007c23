#include "host/camera_qr_scanner.h"

#include "support/test_support.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // This machine has no camera: starting fails with "noCamera", from the event queue, and
    // nothing is ever detected.
    TEST(CameraQrScannerTest, StartWithoutACameraFails)
    {
        // The quiet media backend; the other one warns about every missing plugin.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        if (!QMediaDevices::videoInputs().isEmpty())
            GTEST_SKIP() << "a camera is attached";
        CameraQrScanner scanner;
        QSignalSpy failed(&scanner, &QrScanner::failed);
        QSignalSpy detected(&scanner, &QrScanner::detected);
        scanner.start();
        EXPECT_EQ(failed.count(), 0);
        ASSERT_TRUE(failed.wait(5000));
        EXPECT_EQ(failed.first().first().toString(), u"noCamera"_s);
        scanner.setVideoOutput(nullptr);
        scanner.stop();
        EXPECT_EQ(detected.count(), 0);
    }

} // namespace
} // namespace korvane
