#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace korvane::test {

// One part of a multipart/form-data body.
struct FormPart {
    QByteArray disposition;
    QByteArray contentType;
    QByteArray body;
};

// The parts of a multipart/form-data body sent with `contentType`, in order; empty when it is
// not one.
QList<FormPart> formParts(const QByteArray& contentType, const QByteArray& body);

// The body of the part whose disposition names `name` ("form-data; name=\"<name>\"..."); none
// when there is no such part.
std::optional<QByteArray> formPart(const QList<FormPart>& parts, const QByteArray& name);

} // namespace korvane::test
