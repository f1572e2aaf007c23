#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QStringView>

#include <optional>

// Base64 as RFC 4648 writes it, read without forgiveness. Qt's decoder (and most others) skip
// characters outside the alphabet, accept padding in the middle and ignore stray bits in the last
// character, so a mistyped key or a damaged link would turn into other bytes without a word;
// these functions refuse such text instead. Pure functions, safe on any thread.
namespace korvane::base64 {

enum class Alphabet {
    standard, // "+" and "/"
    url, // "-" and "_"
};

// The bytes `text` stands for, or none unless the text is exactly canonical: only the alphabet's
// 64 characters, a length that is a multiple of four, "=" only as the one or two closing
// characters that complete the last group, and zero in the bits of the last character that carry
// no data. White space is refused like any other stray character. The empty text is no bytes.
KORVANE_APP_EXPORT std::optional<QByteArray> decodeStrict(QStringView text, Alphabet alphabet);

} // namespace korvane::base64
