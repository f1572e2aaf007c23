#pragma once

#include "core/platform/link_opener.h"

namespace korvane {

// Hands web links to the desktop's default browser (xdg-open through Qt's desktop services).
class DesktopLinkOpener final : public LinkOpener {
    Q_OBJECT

public:
    using LinkOpener::LinkOpener;
    ~DesktopLinkOpener() override;

protected:
    bool openWithSystem(const QUrl& url) override;
};

} // namespace korvane
