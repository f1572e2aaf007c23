#include "support/tls_test_certificate.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>

using namespace Qt::StringLiterals;

namespace korvane::test {
namespace {

    bool runOpenssl(const QString& dir, const QStringList& arguments)
    {
        QProcess openssl;
        openssl.setWorkingDirectory(dir);
        openssl.start(u"openssl"_s, arguments);
        return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit
            && openssl.exitCode() == 0;
    }

    QByteArray readTlsFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

} // namespace

TlsTestCertificate TlsTestCertificate::make(const QString& dir)
{
    TlsTestCertificate made;
    QFile ext(QDir(dir).filePath(u"server.ext"_s));
    if (!ext.open(QIODevice::WriteOnly))
        return made;
    ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    ext.close();
    const bool ok = runOpenssl(dir,
                        { u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                            u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"30"_s,
                            u"-subj"_s, u"/CN=Korvane Test CA"_s, u"-keyout"_s, u"ca.key"_s,
                            u"-out"_s, u"ca.crt"_s })
        && runOpenssl(dir,
            { u"req"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                u"-nodes"_s, u"-subj"_s, u"/CN=localhost"_s, u"-keyout"_s, u"server.key"_s,
                u"-out"_s, u"server.csr"_s })
        && runOpenssl(dir,
            { u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.crt"_s, u"-CAkey"_s,
                u"ca.key"_s, u"-CAcreateserial"_s, u"-days"_s, u"30"_s, u"-extfile"_s,
                u"server.ext"_s, u"-out"_s, u"server.crt"_s });
    if (!ok)
        return made;
    const QDir folder(dir);
    const QSslCertificate server(readTlsFile(folder.filePath(u"server.crt"_s)), QSsl::Pem);
    const QSslKey key(readTlsFile(folder.filePath(u"server.key"_s)), QSsl::Ec, QSsl::Pem);
    const QSslCertificate ca(readTlsFile(folder.filePath(u"ca.crt"_s)), QSsl::Pem);
    if (server.isNull() || key.isNull() || ca.isNull())
        return made;
    made.ca = ca;
    made.serverConfig = QSslConfiguration::defaultConfiguration();
    made.serverConfig.setLocalCertificate(server);
    made.serverConfig.setPrivateKey(key);
    made.serverConfig.setPeerVerifyMode(QSslSocket::VerifyNone);
    return made;
}

void TlsTestCertificate::trustCa() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(ca);
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace korvane::test
