#include "support/gunzip.h"

#include <zlib.h>

#include <array>

namespace korvane::test {

std::optional<QByteArray> gunzip(const QByteArray& gzip)
{
    z_stream stream {};
    // 16 + 15: only the gzip wrapper is accepted, so a bare zlib stream fails the check.
    if (inflateInit2(&stream, 16 + 15) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
    stream.avail_in = uInt(gzip.size());
    QByteArray out;
    std::array<char, std::size_t { 64 } * 1024> buffer;
    int result = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = uInt(buffer.size());
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer.data(), qsizetype(buffer.size() - stream.avail_out));
    } while (result == Z_OK);
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole)
        return std::nullopt;
    return out;
}

} // namespace korvane::test
