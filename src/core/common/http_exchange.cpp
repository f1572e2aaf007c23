#include "core/common/http_exchange.h"

#include "core/common/http_client_error.h"
#include "core/transport/pending_wait.h"
#include "core/transport/transport_error.h"

#include <QNetworkReply>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Bytes the reply may hold unread; keeps a fast server from buffering a huge body before
    // the size check has seen it.
    constexpr qint64 readChunk = 64LL * 1024;

    enum class Outcome { Finished, TimedOut, TooLarge, Gone };

    // Russian text of a failure below HTTP. Qt's own error strings name the address, which may
    // be a build setting that must stay out of logs, so they are never used.
    QString networkErrorText(QNetworkReply::NetworkError error)
    {
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return u"сервер отклонил соединение"_s;
        case QNetworkReply::RemoteHostClosedError:
            return u"сервер закрыл соединение"_s;
        case QNetworkReply::HostNotFoundError:
            return u"сервер не найден"_s;
        case QNetworkReply::TimeoutError:
            return u"сервер не ответил"_s;
        case QNetworkReply::OperationCanceledError:
            return u"запрос отменён"_s;
        case QNetworkReply::SslHandshakeFailedError:
            return u"не удалось установить защищённое соединение"_s;
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return u"нет доступа к сети"_s;
        case QNetworkReply::TooManyRedirectsError:
            return u"слишком много перенаправлений"_s;
        case QNetworkReply::InsecureRedirectError:
            return u"сервер перенаправил запрос на незащищённый адрес"_s;
        case QNetworkReply::ProtocolUnknownError:
            return u"адрес сервера с неподдерживаемым протоколом"_s;
        case QNetworkReply::ProtocolFailure:
            return u"сервер прислал неверный ответ"_s;
        default:
            break;
        }
        if (error >= QNetworkReply::ProxyConnectionRefusedError
            && error <= QNetworkReply::UnknownProxyError)
            return u"ошибка прокси-сервера"_s;
        return u"ошибка сети (код %1)"_s.arg(int(error));
    }

    // True when the reply ended below HTTP: no answer, or an answer cut off. Statuses of 400 and
    // above also set an error on the reply, but those are answers the caller judges itself.
    bool failedBelowHttp(const QNetworkReply& reply)
    {
        const QNetworkReply::NetworkError error = reply.error();
        if (error == QNetworkReply::NoError)
            return false;
        if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return true;
        return (error > QNetworkReply::NoError
                   && error < QNetworkReply::ProxyConnectionRefusedError)
            || error == QNetworkReply::ProtocolUnknownError
            || error == QNetworkReply::ProtocolFailure;
    }

    // Deletes the reply when the exchange ends, however it ends; a reply still running is
    // aborted first so that it stops using the connection.
    struct ReplyOwner {
        QPointer<QNetworkReply> reply;
        ~ReplyOwner()
        {
            if (!reply)
                return;
            if (reply->isRunning())
                reply->abort();
            reply->deleteLater();
        }
    };

} // namespace

QCoro::Task<HttpResponse> runHttpExchange(QNetworkReply* replyPointer, Clock& clock,
    std::chrono::milliseconds timeLimit, qint64 maxBodyBytes, QString timeoutMessage)
{
    ReplyOwner owner { replyPointer };
    QPointer<QNetworkReply> reply = owner.reply;
    QByteArray body;
    PendingWait<Outcome> wait;

    reply->setReadBufferSize(readChunk);
    auto takeBody = [&wait, &body, reply, maxBodyBytes] {
        if (!reply || wait.isSettled())
            return;
        body += reply->readAll();
        if (body.size() > maxBodyBytes) {
            wait.settle(Outcome::TooLarge);
            reply->abort();
        }
    };
    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, wait.context(), [&wait, reply, maxBodyBytes] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > maxBodyBytes) {
                wait.settle(Outcome::TooLarge);
                reply->abort();
            }
        });
    QObject::connect(reply, &QIODevice::readyRead, wait.context(), takeBody);
    QObject::connect(reply, &QNetworkReply::finished, wait.context(), [&wait, takeBody] {
        takeBody();
        wait.settle(Outcome::Finished);
    });
    QObject::connect(
        reply, &QObject::destroyed, wait.context(), [&wait] { wait.settle(Outcome::Gone); });
    TimerPtr limit = clock.singleShot(timeLimit, [&wait, reply] {
        wait.settle(Outcome::TimedOut);
        if (reply)
            reply->abort();
    });
    // A reply that ended before we connected (a synchronous refusal) emits nothing more.
    if (reply->isFinished()) {
        takeBody();
        wait.settle(Outcome::Finished);
    }

    const Outcome outcome = co_await wait;
    limit.reset();

    switch (outcome) {
    case Outcome::TimedOut:
        throw TimeoutError(timeoutMessage);
    case Outcome::TooLarge:
        throw HttpClientError(u"ответ сервера слишком большой"_s);
    case Outcome::Gone:
        throw HttpClientError(u"запрос прерван"_s);
    case Outcome::Finished:
        break;
    }
    if (!reply)
        throw HttpClientError(u"запрос прерван"_s);
    if (failedBelowHttp(*reply))
        throw HttpClientError(networkErrorText(reply->error()));
    co_return HttpResponse { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        std::move(body) };
}

} // namespace korvane
