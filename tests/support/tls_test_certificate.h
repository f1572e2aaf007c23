#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace korvane::test {

// A private test CA and a server certificate it signed for "localhost" and 127.0.0.1, made with
// the openssl command in `dir`. serverConfig is what an https test server presents; trustCa()
// makes the process's default TLS configuration trust the CA, so that clients which use the
// default (as the application's do) accept the server. Empty certificates when openssl failed.
struct TlsTestCertificate {
    QSslCertificate ca;
    QSslConfiguration serverConfig;

    static TlsTestCertificate make(const QString& dir);
    bool isValid() const { return !ca.isNull(); }
    void trustCa() const;
};

} // namespace korvane::test
