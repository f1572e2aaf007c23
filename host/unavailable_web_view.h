#pragma once

#include "core/platform/web_view_service.h"

namespace korvane {

// The embedded web view of this build: no web engine is built in, so pages open in the
// system's browser instead.
class UnavailableWebView final : public WebViewService {
    Q_OBJECT

public:
    explicit UnavailableWebView(QObject* parent = nullptr);
    ~UnavailableWebView() override;

    QUrl viewComponent() const override { return {}; }
};

} // namespace korvane
