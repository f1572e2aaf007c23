#pragma once

#include "korvane_app_export.h"

#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonValue>

#include <optional>

// Reading JSON where a number's written form matters. Qt's parser turns "1.0" and "1e0" into the
// integer 1, so a stored form that wants integers (a format version, a node number) could not
// tell them from a real number; here a number written with a fraction or an exponent arrives as
// the string of its text instead, which an integer field then refuses like any other string.
// Pure functions, safe on any thread.
namespace korvane::strict_json {

// The document in `utf8`, or a null document when it is not valid UTF-8 or not valid JSON.
// Numbers written with ".", "e" or "E" arrive as strings; every other value as Qt reads it.
KORVANE_APP_EXPORT QJsonDocument parse(QByteArrayView utf8);

// The value when it is a number written as a whole number that fits 64 bits; none otherwise.
KORVANE_APP_EXPORT std::optional<qint64> integer(const QJsonValue& value);

} // namespace korvane::strict_json
