#pragma once

#include "support/http_test_server.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace korvane::test {

// The image service as tests meet it, on 127.0.0.1: it holds its own X25519 key pair and checks
// every signed request the way the real service does, from its side of the agreement (its
// private key and the node's public key), with OpenSSL directly. Uploads get sequential ids
// ("img0001", ...) and a delete token; a report needs a known image; a delete with the right
// token removes the image, anything unknown is 404. Answers queued on `server` for a path go
// first, for the error cases.
class ImageServiceStandIn {
public:
    // `servicePrivateKey`: 32 bytes; `label`: the HKDF info text.
    ImageServiceStandIn(QByteArray servicePrivateKey, QByteArray label);

    // The service's public key, for the client.
    QByteArray publicKey() const { return m_publicKey; }
    // The base address of the API ("http://127.0.0.1:<port>/img/").
    QUrl baseUrl() const { return server.url(u"/img/"_s); }

    // Lets `nodeId` (lower case) sign with the key pair whose public half is `publicKey`.
    void knowNode(const QString& nodeId, const QByteArray& publicKey);
    void setExpiry(QDateTime expiresAt) { m_expiresAt = std::move(expiresAt); }

    // The error code the service would answer `request` with, or empty when its signature,
    // body hash and node hold.
    QByteArray checkSignature(const HttpRequestRecord& request) const;

    // The public half of an X25519 private key.
    static QByteArray publicKeyOf(const QByteArray& privateKey);

    HttpTestServer server;
    // Uploaded images: id to delete token.
    QHash<QString, QByteArray> images;
    // Signature checks that failed, with their code.
    QList<QByteArray> refusals;

private:
    HttpResponse answer(const HttpRequestRecord& request);

    QByteArray m_privateKey;
    QByteArray m_publicKey;
    QByteArray m_label;
    QHash<QString, QByteArray> m_nodes;
    QDateTime m_expiresAt;
    int m_next = 0;
};

} // namespace korvane::test
