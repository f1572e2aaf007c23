#pragma once

#include "core/platform/web_view_service.h"

namespace korvane::test {

// A web view service whose page component the test names (none: unavailable).
class FakeWebView final : public WebViewService {
    Q_OBJECT

public:
    using WebViewService::WebViewService;
    ~FakeWebView() override;

    QUrl viewComponent() const override { return component; }

    QUrl component;
};

} // namespace korvane::test
