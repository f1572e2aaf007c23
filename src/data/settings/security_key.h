#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvane {

// A node's Curve25519 key (X25519): 32 bytes, shown and typed as standard Base64 with padding
// (44 characters). The security form, the key backups and the key views share these operations.
// X25519 and the random source are OpenSSL's. No state; safe on any thread.
class KORVANE_APP_EXPORT SecurityKey {
public:
    static constexpr int size = 32;

    // 32 bytes from the secure random source, clamped: the low three bits of the first byte
    // cleared, the top bit of the last byte cleared and the bit below it set. Raises Error when
    // the random source fails (a key from a weak source is worse than no key).
    static QByteArray generatePrivate();
    // The public key of `privateKey`: X25519 of the key and the base point 9 (the key is clamped
    // on the way, so any 32 bytes give the key the radio derives too). None unless exactly 32
    // bytes. Completes at once: one scalar multiplication is far too quick to need a thread.
    static QCoro::Task<std::optional<QByteArray>> publicFor(QByteArray privateKey);
    // Standard Base64 with padding; an empty text for no bytes.
    static QString encode(const QByteArray& key);
    // The 32 bytes of a key text; none unless the text is standard Base64 of exactly 32 bytes:
    // 43 characters of the standard alphabet and one "=", with no blanks or line breaks around or
    // inside and no URL-safe letters (a pasted key with any of them is refused, not repaired).
    static std::optional<QByteArray> decode(const QString& text);
    // True for an empty text (no key) and for a text decode() accepts.
    static bool isValid(const QString& text);
};

} // namespace korvane
