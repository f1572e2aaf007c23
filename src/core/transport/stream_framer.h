#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace korvane {

// Splits the byte stream of a serial or TCP link into frames and the debug text between them,
// and wraps outgoing messages in frames. A frame is 0x94 0xC3, the payload length (high byte
// first, at most 512) and the payload; every byte outside frames is text. A header with a longer
// length is not a frame: its 0x94 is dropped and the rest travels on as text.
//
// Callbacks run synchronously inside add(), in stream order. Between calls the framer keeps at
// most 515 bytes: nothing, a lone trailing 0x94, or the start of one frame, so the work per
// received byte is constant. Nothing times out. Not thread-safe; one owner feeds it.
class KORVANE_APP_EXPORT StreamFramer {
public:
    // Given the payload of every complete frame, as an array of its own.
    using FrameCallback = std::function<void(QByteArray payload)>;
    // Given every run of raw bytes outside frames; the view is valid during the call only.
    using TextCallback = std::function<void(QByteArrayView text)>;

    static constexpr int maxPayload = 512;
    static constexpr int headerSize = 4;

    StreamFramer(FrameCallback onFrame, TextCallback onText);

    // Feeds received bytes.
    void add(QByteArrayView bytes);
    // Bytes held back for the next call (never more than 515).
    qsizetype pendingSize() const { return m_pending.size(); }

    // 0x94 0xC3, the payload length as two bytes (high first) and the payload. The 512-byte limit
    // is not applied here; the payload must fit the 16-bit length.
    static QByteArray frame(QByteArrayView payload);

private:
    void process(QByteArrayView bytes);

    FrameCallback m_onFrame;
    TextCallback m_onText;
    QByteArray m_pending;
    QByteArray m_work;
};

} // namespace korvane
