#pragma once

#include <QByteArray>

#include <optional>

namespace korvane::test {

// The content of a gzip file, read with zlib; none when it is not one complete gzip stream.
std::optional<QByteArray> gunzip(const QByteArray& gzip);

} // namespace korvane::test
