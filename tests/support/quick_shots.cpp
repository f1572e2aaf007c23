#include "support/quick_shots.h"

#include "support/test_support.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>

namespace korvane::test {

FrameCount::FrameCount(QQuickWindow* window)
    : m_connection(QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [frames = m_frames] { ++*frames; },
        Qt::DirectConnection))
{
}

FrameCount::~FrameCount() { QObject::disconnect(m_connection); }

QQuickItem* findQuickItem(QQuickItem* root, const QString& name, bool shownOnly)
{
    if (shownOnly && !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findQuickItem(child, name, shownOnly))
            return found;
    }
    return nullptr;
}

QImage settledGrab(QQuickWindow* window, std::chrono::milliseconds settle)
{
    {
        const FrameCount count(window);
        waitUntil([&] { return count.frames() > 1; });
    }
    waitUntil([] { return false; }, settle);
    return window->grabWindow();
}

bool saveArtifact(const QImage& shot, const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    return shot.save(folder + QLatin1Char('/') + name);
}

} // namespace korvane::test
