/*
 * Splits a multipart/form-data body at its boundary into parts and finds a part by field name. A
 * part without a header end or a following delimiter makes the whole result empty.
 */
#include "support/form_parts.h"

namespace korvane::test {

QList<FormPart> formParts(const QByteArray& contentType, const QByteArray& body)
{
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/form-data") || at < 0)
        return {};
    // Skips the 9 characters of "boundary=" and takes the rest of the header, so the boundary is
    // expected last.
    QByteArray boundary = contentType.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    QList<FormPart> parts;
    qsizetype from = body.indexOf(delimiter);
    while (from >= 0) {
        from += delimiter.size();
        // Two dashes after the delimiter mark the end of the form.
        if (body.mid(from, 2) == "--")
            break;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", from);
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd);
        if (headersEnd < 0 || next < 0)
            return {};
        FormPart part;
        for (const QByteArray& line : body.mid(from, headersEnd - from).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-disposition:"))
                part.disposition = trimmed.mid(20).trimmed();
            else if (trimmed.toLower().startsWith("content-type:"))
                part.contentType = trimmed.mid(13).trimmed();
        }
        // With headersEnd 50 and next 60 the body starts at 54 and has 6 bytes.
        part.body = body.mid(headersEnd + 4, next - headersEnd - 4);
        parts.append(part);
        // Steps over the line break onto the delimiter, where the loop expects to start.
        from = next + 2;
    }
    return parts;
}

std::optional<QByteArray> formPart(const QList<FormPart>& parts, const QByteArray& name)
{
    // The closing quote keeps "file" from matching "file2".
    const QByteArray wanted = "form-data; name=\"" + name + '"';
    for (const FormPart& part : parts) {
        if (part.disposition == wanted || part.disposition.startsWith(wanted + ';'))
            return part.body;
    }
    return std::nullopt;
}

} // namespace korvane::test
