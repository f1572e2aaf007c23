#include "core/transport/stream_framer.h"

#include <cstring>

namespace korvane {

namespace {

    constexpr char headerFirst = char(0x94);
    constexpr char headerSecond = char(0xC3);

    // Index of the first 0x94 at or after `from` that is directly followed by 0xC3 (both within
    // `bytes`), or -1.
    qsizetype findHeader(QByteArrayView bytes, qsizetype from)
    {
        const char* data = bytes.data();
        const qsizetype size = bytes.size();
        while (from + 1 < size) {
            const void* hit = std::memchr(data + from, headerFirst, size_t(size - from - 1));
            if (!hit)
                return -1;
            const qsizetype at = static_cast<const char*>(hit) - data;
            if (data[at + 1] == headerSecond)
                return at;
            from = at + 1;
        }
        return -1;
    }

} // namespace

StreamFramer::StreamFramer(FrameCallback onFrame, TextCallback onText)
    : m_onFrame(std::move(onFrame))
    , m_onText(std::move(onText))
{
}

void StreamFramer::add(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_pending.isEmpty()) {
        process(bytes);
        return;
    }
    // The held-back bytes (at most 515) come first. The scratch buffer keeps its capacity, so
    // joining them costs one copy and no allocation on the hot path.
    m_work.resize(0);
    m_work.append(QByteArrayView(m_pending));
    m_work.append(bytes.data(), bytes.size());
    m_pending.resize(0);
    process(m_work);
    if (m_work.capacity() > qsizetype(64) * 1024)
        m_work = QByteArray(); // do not keep a buffer sized for one unusually large chunk
}

void StreamFramer::process(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    const auto byteAt = [&](qsizetype i) { return quint8(bytes[i]); };
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = findHeader(bytes, start);
        if (at < 0) {
            // A trailing 0x94 may be the first half of a header whose second byte is still on
            // its way; hold it back.
            qsizetype end = size;
            const bool holdBack = end > start && bytes[end - 1] == headerFirst;
            if (holdBack)
                --end;
            if (end > start)
                m_onText(bytes.sliced(start, end - start));
            if (holdBack)
                m_pending.append(headerFirst);
            return;
        }
        if (at > start)
            m_onText(bytes.sliced(start, at - start));
        if (size - at < headerSize) {
            m_pending.append(bytes.data() + at, size - at);
            return;
        }
        const qsizetype length = byteAt(at + 2) * 256 + byteAt(at + 3);
        if (length > maxPayload) {
            // Not a frame: its 0x94 goes nowhere, the rest is text up to the next header.
            start = at + 1;
            continue;
        }
        const qsizetype end = at + headerSize + length;
        if (end > size) {
            m_pending.append(bytes.data() + at, size - at);
            return;
        }
        m_onFrame(QByteArray(bytes.data() + at + headerSize, length));
        start = end;
    }
}

QByteArray StreamFramer::frame(QByteArrayView payload)
{
    Q_ASSERT(payload.size() <= 0xFFFF);
    QByteArray out;
    out.reserve(headerSize + payload.size());
    out.append(headerFirst);
    out.append(headerSecond);
    out.append(char((payload.size() >> 8) & 0xFF));
    out.append(char(payload.size() & 0xFF));
    out.append(payload.data(), payload.size());
    return out;
}

} // namespace korvane
