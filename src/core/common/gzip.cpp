/*
 * Compresses a whole buffer into one gzip stream in memory. Deflater owns the zlib state, while
 * gzipCompress feeds it input slices and drains the output through a fixed buffer until the stream
 * is finished.
 */
#include "core/common/gzip.h"

#include "core/common/error.h"

#include <zlib.h>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Window bits of deflateInit2 that select the gzip wrapper instead of the zlib one.
    constexpr int gzipWindowBits = 15 + 16;
    constexpr int defaultMemLevel = 8;

    class Deflater {
    public:
        explicit Deflater(int level)
        {
            // A throw here skips the destructor, which is fine because deflateInit2 frees its own
            // state on failure.
            if (deflateInit2(&m_stream, level, Z_DEFLATED, gzipWindowBits, defaultMemLevel,
                    Z_DEFAULT_STRATEGY)
                != Z_OK)
                throw Error(u"не удалось сжать данные"_s);
        }
        ~Deflater() { deflateEnd(&m_stream); }
        // zlib's internal state points back to its z_stream, so a copy would be unusable and end
        // the state twice.
        Deflater(const Deflater&) = delete;
        Deflater& operator=(const Deflater&) = delete;

        z_stream& stream() { return m_stream; }

    private:
        z_stream m_stream {};
    };

} // namespace

QByteArray gzipCompress(QByteArrayView data, int level)
{
    Deflater deflater(std::clamp(level, 0, 9));
    z_stream& stream = deflater.stream();
    QByteArray out;
    out.reserve(qsizetype(deflateBound(&stream, uLong(data.size()))));

    // The usual zlib loop: zlib counts in 32-bit units, so large inputs go in slices.
    constexpr qsizetype slice = 1 << 30;
    std::array<char, std::size_t { 64 } * 1024> buffer;
    qsizetype consumed = 0;
    int flush = Z_NO_FLUSH;
    do {
        const qsizetype size = std::min(data.size() - consumed, slice);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
        stream.avail_in = uInt(size);
        consumed += size;
        // Only the last slice finishes the stream: 2.5 GiB goes as 1, 1 and 0.5 GiB. Empty input
        // finishes on the first pass.
        flush = consumed == data.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            // Z_BUF_ERROR is harmless: it follows a pass that filled the buffer exactly and left
            // nothing pending.
            if (deflate(&stream, flush) == Z_STREAM_ERROR)
                throw Error(u"не удалось сжать данные"_s);
            out.append(buffer.data(), qsizetype(buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    return out;
}

} // namespace korvane
