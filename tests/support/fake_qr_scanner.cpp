/*
 * Plays the scanner by flag: only a start without an error text sets it, and detect() is silent
 * without it.
 */
#include "fake_qr_scanner.h"

namespace korvane::test {

FakeQrScanner::~FakeQrScanner() = default;

void FakeQrScanner::start()
{
    if (!startError.isEmpty()) {
        Q_EMIT failed(startError);
        return;
    }
    running = true;
}

void FakeQrScanner::detect(const QStringList& rawTexts)
{
    if (running)
        Q_EMIT detected(rawTexts);
}

} // namespace korvane::test
