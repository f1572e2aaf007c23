#pragma once

#include "core/platform/qr_scanner.h"

namespace korvane {

// The QR scanner of this build: Qt Multimedia is not part of it (and the machines it targets
// have no camera), so the scanner is unavailable and every start fails with "unsupported".
class UnavailableQrScanner final : public QrScanner {
    Q_OBJECT

public:
    static constexpr QStringView errorCode = u"unsupported";

    explicit UnavailableQrScanner(QObject* parent = nullptr);
    ~UnavailableQrScanner() override;

    // Reports the failure from the event queue, as a real camera would.
    void start() override;
    void stop() override { }
};

} // namespace korvane
