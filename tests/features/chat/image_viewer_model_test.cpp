// The picture viewer's gestures: the drag down to close with its distance and release speed,
// the background's opacity, zoom about a point and panning only while zoomed.

#include "app/image_uploads.h"
#include "app/network_image_providers.h"
#include "app/provider_container.h"
#include "features/chat/image_viewer_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(ImageViewerModelTest, ADragDownClosesBeyond120PxOrWhenFlickedDown)
    {
        const struct {
            const char* name;
            double distance;
            qint64 durationMs;
            qint64 pauseMs;
            bool closes;
        } cases[] = {
            { "100 px, released slowly", 100, 500, 300, false },
            { "121 px, released slowly", 121, 500, 300, true },
            { "120 px exactly", 120, 500, 300, false },
            { "30 px fast downward flick", 30, 20, 0, true },
            { "60 px upward flick", -60, 20, 0, false },
            { "100 px at 400 px/s", 100, 250, 0, false },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            ImageViewerModel viewer;
            QSignalSpy closes(&viewer, &ImageViewerModel::closeRequested);
            viewer.pointerDown({ 200, 300 }, 1000);
            const int steps = 10;
            for (int i = 1; i <= steps; ++i)
                viewer.pointerMove({ 200, 300 + entry.distance * i / steps },
                    1000 + entry.durationMs * i / steps);
            const qint64 end = 1000 + entry.durationMs + entry.pauseMs;
            viewer.pointerUp({ 200, 300 + entry.distance }, end);
            EXPECT_EQ(closes.count(), entry.closes ? 1 : 0);
            if (!entry.closes)
                EXPECT_EQ(viewer.dragOffset(), 0);
        }
    }

    TEST(ImageViewerModelTest, TheBackgroundFadesWithTheDragWithinItsRange)
    {
        ImageViewerModel viewer;
        viewer.pointerDown({ 0, 0 }, 0);
        const struct {
            double y;
            double opacity;
        } steps[] = { { 0, 1.0 }, { 100, 0.75 }, { 200, 0.5 }, { 280, 0.3 }, { 1000, 0.3 }, { -50, 1.0 } };
        for (const auto& step : steps) {
            viewer.pointerMove({ 0, step.y }, 10);
            EXPECT_DOUBLE_EQ(viewer.backgroundOpacity(), step.opacity) << step.y;
        }
    }

    TEST(ImageViewerModelTest, WhileZoomedDragsPanInsteadOfClosing)
    {
        ImageViewerModel viewer;
        QSignalSpy closes(&viewer, &ImageViewerModel::closeRequested);
        viewer.zoomAt(2.0, 0, 0);
        EXPECT_TRUE(viewer.isZoomed());
        EXPECT_DOUBLE_EQ(viewer.scale(), 2.0);
        viewer.pointerDown({ 100, 100 }, 0);
        viewer.pointerMove({ 130, 300 }, 10);
        viewer.pointerUp({ 130, 300 }, 20);
        EXPECT_EQ(closes.count(), 0);
        EXPECT_EQ(viewer.dragOffset(), 0);
        EXPECT_DOUBLE_EQ(viewer.panX(), 30);
        EXPECT_DOUBLE_EQ(viewer.panY(), 200);

        // Back to the whole picture: the pan goes, drags close again.
        viewer.zoomAt(0.4, 0, 0);
        EXPECT_FALSE(viewer.isZoomed());
        EXPECT_DOUBLE_EQ(viewer.scale(), 1.0);
        EXPECT_DOUBLE_EQ(viewer.panX(), 0);
        viewer.pointerDown({ 100, 100 }, 100);
        viewer.pointerMove({ 100, 250 }, 600);
        viewer.pointerUp({ 100, 250 }, 900);
        EXPECT_EQ(closes.count(), 1);
    }

    TEST(ImageViewerModelTest, ZoomKeepsThePointUnderTheFingerAndStaysInItsLimits)
    {
        ImageViewerModel viewer;
        viewer.zoomAt(2.0, 100, 50);
        // The point 100, 50 from the centre stays where it was.
        EXPECT_DOUBLE_EQ(viewer.panX(), -100);
        EXPECT_DOUBLE_EQ(viewer.panY(), -50);
        viewer.zoomAt(100.0, 0, 0);
        EXPECT_DOUBLE_EQ(viewer.scale(), ImageViewerModel::maxScale);
        viewer.wheel(-100000, 0, 0);
        EXPECT_DOUBLE_EQ(viewer.scale(), 1.0);
        viewer.zoomAt(0.0, 0, 0);
        viewer.zoomAt(std::numeric_limits<double>::quiet_NaN(), 0, 0);
        EXPECT_DOUBLE_EQ(viewer.scale(), 1.0);
    }

    TEST(ImageViewerModelTest, WithoutAnUploaderNoPictureHasActions)
    {
        ProviderContainer container;
        container.overrideValue(imageHostsProvider, ImageHosts { u"vok.example"_s, u"img.example"_s });
        container.overrideValue(imageUploadsProvider, std::shared_ptr<ImageUploads>());
        for (const QString& link : { u"https://vok.example/Ab3dE5f"_s, u"https://img.example/a.png"_s }) {
            SCOPED_TRACE(link.toStdString());
            ImageViewerModel viewer(container, link);
            EXPECT_FALSE(viewer.hasActions());
            EXPECT_FALSE(viewer.canReport());
            EXPECT_FALSE(viewer.canDelete());
            EXPECT_FALSE(viewer.ownUpload().has_value());
        }
        container.dispose();
    }

} // namespace
} // namespace korvane
