#include "support/quick_shots.h"

#include "support/test_support.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>

#include <atomic>
#include <memory>

namespace korvane::test {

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
    // Counted on the thread that draws, as the frames come: a queued count could arrive after
    // this function has returned.
    const auto frames = std::make_shared<std::atomic<int>>(0);
    const auto counting = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; }, Qt::DirectConnection);
    waitUntil([&] { return *frames > 1; });
    waitUntil([] { return false; }, settle);
    QObject::disconnect(counting);
    return window->grabWindow();
}

bool saveArtifact(const QImage& shot, const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    return shot.save(folder + QLatin1Char('/') + name);
}

} // namespace korvane::test
