#pragma once

#include "core/platform/link_opener.h"

#include <QList>

namespace korvane::test {

// A link opener that records the links the system would have been given.
class FakeLinkOpener final : public LinkOpener {
    Q_OBJECT

public:
    using LinkOpener::LinkOpener;
    ~FakeLinkOpener() override;

    QList<QUrl> opened;

protected:
    bool openWithSystem(const QUrl& url) override;
};

} // namespace korvane::test
