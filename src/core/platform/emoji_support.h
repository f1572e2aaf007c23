#pragma once

#include "core/platform/platform_service.h"

#include <QHash>
#include <QString>

namespace korvane {

// Tells which emoji the system's fonts can draw, so the emoji picker offers only those.
class KORVANE_APP_EXPORT EmojiSupport : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~EmojiSupport() override;

    // Whether `emoji` (one emoji, possibly a sequence joined by U+200D) is drawn as one picture
    // by some installed font.
    Q_INVOKABLE virtual bool canDraw(const QString& emoji) const = 0;

    // canDraw(), asked once per emoji for the service's life: the picker asks about thousands
    // each time it opens, and the fonts do not change under a running application. UI thread.
    bool canDrawCached(const QString& emoji) const;

private:
    mutable QHash<QString, bool> m_drawable;
};

} // namespace korvane
