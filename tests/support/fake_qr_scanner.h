#pragma once

#include "core/platform/qr_scanner.h"

namespace korvane::test {

// A QR scanner whose camera the test plays: detect() reports codes while running, and a set
// `startError` makes start() fail with that error code name.
class FakeQrScanner final : public QrScanner {
    Q_OBJECT

public:
    using QrScanner::QrScanner;
    ~FakeQrScanner() override;

    void start() override;
    void stop() override { running = false; }
    void detect(const QStringList& rawTexts);

    bool running = false;
    QString startError;
};

} // namespace korvane::test
