#pragma once

// Helpers of the screenshot tests: finding items of a real window and grabbing it once it has
// settled, and keeping the picture as a test artefact.

#include <QImage>
#include <QMetaObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace korvane::test {

// How long a screenshot window may take to show its first frame with what it waits for (its
// rows, its tiles): a deadline for a broken run, not a measure; a wait ends at the event. A
// sanitizer build on a machine busy with the rest of the suite needs far more than the few
// seconds a normal build does.
inline constexpr std::chrono::seconds firstFrameDeadline(60);

// The frames `window` shows while this lives, counted on the thread that draws them as they
// come (a count queued to the test's thread could arrive after its counter had gone).
class FrameCount {
public:
    explicit FrameCount(QQuickWindow* window);
    ~FrameCount();
    FrameCount(const FrameCount&) = delete;
    FrameCount& operator=(const FrameCount&) = delete;

    int frames() const { return *m_frames; }

private:
    std::shared_ptr<std::atomic<int>> m_frames = std::make_shared<std::atomic<int>>(0);
    QMetaObject::Connection m_connection;
};

// The first item called `name` under `root`, depth first through the visual tree (items made by
// repeaters and loaders are found there only); with `shownOnly`, hidden items and what is under
// them are skipped.
QQuickItem* findQuickItem(QQuickItem* root, const QString& name, bool shownOnly = false);

// The window's picture once two more frames are out and `settle` has passed, so that page
// transitions have ended.
QImage settledGrab(
    QQuickWindow* window, std::chrono::milliseconds settle = std::chrono::milliseconds(400));

// Saves `shot` as `name` in `folder` (made when missing); false when it could not be written.
bool saveArtifact(const QImage& shot, const QString& folder, const QString& name);

} // namespace korvane::test
