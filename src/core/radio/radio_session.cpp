#include "core/radio/radio_session.h"

#include "core/common/error.h"
#include "core/proto/message_codec.h"
#include "core/radio/journal.h"
#include "core/radio/journal_text.h"
#include "core/transport/tcp_transport.h"
#include "core/transport/transport.h"
#include "core/transport/transport_error.h"

#include <QRegularExpression>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {

namespace {

    // What went wrong, as the journal shows it.
    struct Failure {
        QString text;
        bool timedOut = false;
    };

    Failure describeFailure(const std::exception_ptr& error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const TimeoutError& e) {
            return { e.message(), true };
        } catch (const Error& e) {
            return { e.message(), false };
        } catch (const std::exception& e) {
            return { QString::fromUtf8(e.what()), false };
        } catch (...) {
            return { u"неизвестная ошибка"_s, false };
        }
    }

    // Whether a connect error carries the link-layer status 133, after which the radio is usually
    // reachable again within a second. The code must stand as a number of its own: digits of an
    // address or a port ("192.168.1.133", "10.0.0.5:133", "[fe80::133]") are not the code.
    bool carriesQuickReconnectCode(const QString& text)
    {
        static const QRegularExpression code(uR"((?<![\d.:])133(?!\d|[.:]\d))"_s);
        return code.match(text).hasMatch();
    }

    meshtastic::ToRadio wantConfigMessage(quint32 id)
    {
        meshtastic::ToRadio message;
        message.set_want_config_id(id);
        return message;
    }

} // namespace

void RadioSession::TransportDeleter::operator()(Transport* transport) const
{
    // Later, not now: the transport may be on the stack, emitting the signal being handled.
    if (transport)
        transport->deleteLater();
}

RadioSession::RadioSession(Journal& journal, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_journal(journal)
    , m_clock(clock)
    , m_queue(clock, [this](meshtastic::ToRadio message) { return send(std::move(message)); })
{
}

RadioSession::~RadioSession() { dispose(); }

void RadioSession::setAutoReconnect(bool on)
{
    m_autoReconnect = on;
    if (!m_disposed)
        Q_EMIT changed();
}

QCoro::Task<void> RadioSession::connect(RadioTarget target)
{
    if (m_disposed)
        co_return;
    QPointer<RadioSession> self(this);
    const quint64 call = ++m_connectCalls;
    co_await disconnect(true);
    // A newer connect() began while this one waited: only the newest goes on.
    if (!self || call != m_connectCalls || m_disposed)
        co_return;
    m_target = std::move(target);
    m_readyNodeNum.reset();
    m_attempts = 0;
    m_disconnects = 0;
    m_stopped = false;
    co_await connectAttempt();
}

QCoro::Task<void> RadioSession::reconnect()
{
    // A live or pending link is never replaced from here: callers offer reconnecting only while
    // idle, and an attempt over a running one would leave two links.
    if (m_disposed || !m_target || m_state != RadioState::idle)
        co_return;
    m_stopped = false;
    co_await connectAttempt();
}

QCoro::Task<void> RadioSession::connectAttempt()
{
    if (!m_target || m_disposed)
        co_return;
    QPointer<RadioSession> self(this);
    m_reconnectTimer.reset();
    ++m_attempts;
    const quint64 attempt = ++m_generation;
    // Only reachable when a reconnect raced a connect(): the older link must not live on beside
    // the new one.
    if (m_transport)
        teardown();
    m_linkId = attempt;
    // Overtaken by a newer attempt, a disconnect or a dispose, or its link already dropped (the
    // drop handles what follows): the link is no longer this attempt's to configure or end.
    const auto overtaken = [&] { return !self || attempt != m_generation || m_linkId != attempt; };
    setState(RadioState::connecting);

    std::exception_ptr error;
    try {
        QPointer<Journal> journal(&m_journal);
        TransportPtr created(m_target
                                 ->create([journal](const QString& text) {
                                     if (journal)
                                         journal->add(JournalKind::app, text);
                                 })
                                 .release());
        if (!created)
            throw Error(u"не удалось создать соединение"_s);
        Transport* transport = created.get();
        m_transport = std::move(created);
        writeApp(u"Попытка #"_s + QString::number(m_attempts) + u": "_s + transport->description());

        m_subscriptions << QObject::connect(
            transport, &Transport::fromRadio, this, &RadioSession::onFromRadio);
        m_subscriptions << QObject::connect(
            transport, &Transport::logs, this, &RadioSession::onLog);
        co_await transport->connect();
        if (overtaken()) // `transport` may be gone as well
            co_return;

        // A link that ended while connecting is dropped from in here already.
        watchClosed(attempt, transport);
        if (overtaken())
            co_return;
        setState(RadioState::configuring);
        writeApp(u"want_config: конфигурация ("_s + QString::number(configId) + u')');
        co_await send(wantConfigMessage(configId));
        if (overtaken())
            co_return;

        m_heartbeatTimer.reset();
        m_heartbeatAnswered = false;
        m_heartbeatTimer = m_clock.periodic(
            isTcp() ? tcpHeartbeatPeriod : heartbeatPeriod, [this] { sendHeartbeat(); });
        co_return;
    } catch (...) {
        error = std::current_exception();
    }

    // The failure of an overtaken attempt is no news: whoever overtook it owns the link now.
    if (overtaken())
        co_return;
    const Failure failure = describeFailure(error);
    QString line = u"Ошибка подключения: "_s + failure.text;
    if (failure.timedOut)
        line += u" (возможно, ждали ввода PIN при сопряжении)"_s;
    writeApp(line);
    co_await teardown();
    if (!self || attempt != m_generation)
        co_return;
    if (carriesQuickReconnectCode(failure.text))
        scheduleReconnect(quickReconnectDelay);
    else
        scheduleReconnect();
}

QCoro::Task<void> RadioSession::watchClosed(quint64 link, QPointer<Transport> transport)
{
    if (!transport)
        co_return;
    QPointer<RadioSession> self(this);
    // Also completes when the link ended before this wait began, and with an empty reason when
    // the transport is destroyed first (by then it is no longer the current one).
    const QString reason = co_await transport->waitClosed();
    if (!self)
        co_return;
    co_await linkDrop(link, reason);
}

QCoro::Task<void> RadioSession::linkDrop(quint64 link, QString reason)
{
    if (m_stopped || !isLinkCurrent(link))
        co_return;
    QPointer<RadioSession> self(this);
    ++m_disconnects;
    QString line = u"Разрыв: "_s + reason;
    if (m_connectedSince) {
        const auto held = std::chrono::milliseconds(m_connectedSince->msecsTo(localNow()));
        line += u" (держалось "_s + formatDuration(held) + u')';
    }
    writeApp(line);
    const quint64 generation = m_generation;
    co_await teardown();
    if (!self || generation != m_generation)
        co_return;
    scheduleReconnect();
}

void RadioSession::scheduleReconnect(std::optional<std::chrono::milliseconds> delay)
{
    if (m_stopped || !m_autoReconnect || m_disposed) {
        setState(RadioState::idle);
        return;
    }
    setState(RadioState::waitingReconnect);
    const std::chrono::milliseconds wait = delay.value_or(reconnectDelay);
    writeApp(u"Переподключение через "_s
        + QString::number(std::chrono::duration_cast<std::chrono::seconds>(wait).count())
        + u" с"_s);
    m_reconnectTimer.reset();
    m_reconnectTimer = m_clock.singleShot(wait, [this] { connectAttempt(); });
}

QCoro::Task<void> RadioSession::teardown() { return closeTransport(detachLink()); }

RadioSession::TransportPtr RadioSession::detachLink()
{
    m_heartbeatTimer.reset();
    m_heartbeatCheck.reset();
    m_nodeDbWatch.reset();
    // The transport goes before the queue resolves its sends: a caller that sends again from a
    // result's continuation must get disconnected at once, not a write on the dying link.
    TransportPtr transport = std::exchange(m_transport, nullptr);
    m_linkId = 0;
    m_connectedSince.reset();
    for (const QMetaObject::Connection& subscription : std::exchange(m_subscriptions, {}))
        QObject::disconnect(subscription);
    m_queue.reset();
    return transport;
}

QCoro::Task<void> RadioSession::closeTransport(TransportPtr transport)
{
    // Static on purpose: the session may be gone by the time the close completes.
    if (!transport)
        co_return;
    try {
        co_await transport->close();
    } catch (...) {
        // Closing is best effort; the transport is released either way.
    }
}

QCoro::Task<void> RadioSession::disconnect(bool quiet)
{
    QPointer<RadioSession> self(this);
    const bool wanted = !m_stopped;
    m_stopped = true;
    m_reconnectTimer.reset();
    const quint64 generation = ++m_generation;
    if (m_transport) {
        meshtastic::ToRadio message;
        message.set_disconnect(true);
        try {
            co_await send(std::move(message));
        } catch (...) {
            // The radio notices a closed link anyway.
        }
        // A newer connect (or disconnect) has taken over and already tore this link down.
        if (!self || generation != m_generation)
            co_return;
    }
    co_await teardown();
    if (!self || generation != m_generation)
        co_return;
    m_myNodeNum.reset();
    m_myInfo.reset();
    m_ownUser.reset();
    m_metadata.reset();
    setState(RadioState::idle);
    if (wanted && !quiet)
        writeApp(u"Отключено"_s);
}

void RadioSession::refreshNodes()
{
    if (m_state == RadioState::ready)
        wantConfig(nodeDbId, u"база нод"_s);
}

QCoro::Task<void> RadioSession::send(meshtastic::ToRadio message)
{
    if (!m_transport)
        throw Error(u"нет соединения с нодой"_s);
    co_await m_transport->send(proto::toBuffer(message));
}

QFuture<DeliveryResult> RadioSession::sendPacket(meshtastic::MeshPacket& packet)
{
    if (!m_transport)
        return QtFuture::makeReadyFuture(DeliveryResult(DeliveryStatus::disconnected));
    return m_queue.enqueue(packet);
}

void RadioSession::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_stopped = true;
    ++m_generation;
    m_reconnectTimer.reset();
    teardown();
    Q_EMIT packetsEnded();
    QObject::disconnect(this, &RadioSession::changed, nullptr, nullptr);
    QObject::disconnect(this, &RadioSession::packets, nullptr, nullptr);
    QObject::disconnect(this, &RadioSession::packetsEnded, nullptr, nullptr);
}

void RadioSession::onFromRadio(const QByteArray& frame)
{
    meshtastic::FromRadio message;
    try {
        message = proto::fromBuffer<meshtastic::FromRadio>(frame);
    } catch (const Error& e) {
        writeApp(u"Не разобран FromRadio ("_s + QString::number(frame.size()) + u" байт): "_s
            + e.message());
        return;
    }
    ++m_packetsReceived;
    m_lastRxAt = localNow();
    ++m_rxActivity;

    if (message.has_my_info()) {
        m_myInfo = message.my_info();
        m_myNodeNum = message.my_info().my_node_num();
    }
    if (message.has_metadata())
        m_metadata = message.metadata();
    if (message.has_node_info() && m_myNodeNum && message.node_info().num() == *m_myNodeNum)
        m_ownUser = message.node_info().user();
    // Queue statuses and routing replies; a routing payload that does not decode is dropped
    // there, and its packet resolves by the queue's time limit.
    m_queue.onFromRadio(message);
    if (message.has_node_info() && m_state == RadioState::loadingNodes)
        armNodeDbWatch();
    if (message.has_config_complete_id())
        onConfigComplete(message.config_complete_id());

    // Node records of a download reach the file as one summary line (flushNodeInfos).
    const bool counted = message.has_node_info() && m_state != RadioState::ready;
    if (counted)
        ++m_nodeInfoCount;
    m_journal.add(message.has_log_record() ? JournalKind::node : JournalKind::radio,
        describeFromRadio(message), describeFromRadio(message, true), !counted);
    Q_EMIT packets(message);
}

void RadioSession::onLog(const NodeLogChunk& chunk)
{
    m_lastRxAt = localNow();
    ++m_rxActivity;
    if (const NodeLogRecord* record = chunk.record()) {
        const auto decoded = proto::tryFromBuffer<meshtastic::LogRecord>(record->bytes);
        if (!decoded) {
            m_journal.add(JournalKind::node,
                u"LogRecord ("_s + QString::number(record->bytes.size()) + u" байт) не разобран"_s);
            return;
        }
        const QString text = describeLogRecord(*decoded);
        m_journal.add(JournalKind::node, text, redactNodeLog(text));
    } else if (const NodeLogText* text = chunk.text()) {
        for (const QString& line : m_logLines.add(text->text))
            m_journal.add(JournalKind::node, line, redactNodeLog(line));
    }
}

void RadioSession::onConfigComplete(quint32 id)
{
    flushNodeInfos();
    if (id == configId && m_state == RadioState::configuring) {
        setState(RadioState::loadingNodes);
        m_nodeDbWatchFires = 0;
        wantConfig(nodeDbId, u"база нод"_s);
        armNodeDbWatch();
        return;
    }
    if ((id == nodeDbId || id == fullConfigId) && m_state == RadioState::loadingNodes) {
        m_nodeDbWatch.reset();
        m_connectedSince = localNow();
        setState(RadioState::ready);
    }
}

QCoro::Task<void> RadioSession::wantConfig(quint32 id, QString label)
{
    QPointer<RadioSession> self(this);
    writeApp(u"want_config: "_s + label + u" ("_s + QString::number(id) + u')');
    std::exception_ptr error;
    try {
        co_await send(wantConfigMessage(id));
    } catch (...) {
        error = std::current_exception();
    }
    if (error && self)
        writeApp(u"want_config не отправлен: "_s + describeFailure(error).text);
}

void RadioSession::armNodeDbWatch()
{
    m_nodeDbWatch.reset();
    m_nodeDbWatch = m_clock.singleShot(nodeDbWatchdog, [this] { onNodeDbWatchFired(); });
}

void RadioSession::onNodeDbWatchFired()
{
    if (m_state != RadioState::loadingNodes)
        return;
    switch (m_nodeDbWatchFires++) {
    case 0:
        writeApp(u"Нет ответа на запрос базы нод — повтор"_s);
        wantConfig(nodeDbId, u"база нод"_s);
        armNodeDbWatch();
        break;
    case 1:
        writeApp(u"Нет ответа — запрашиваю полную конфигурацию"_s);
        wantConfig(fullConfigId, u"полная конфигурация"_s);
        armNodeDbWatch();
        break;
    default:
        writeApp(u"База нод не получена — работаем без неё"_s);
        m_connectedSince = localNow();
        setState(RadioState::ready);
        break;
    }
}

void RadioSession::flushNodeInfos()
{
    if (m_nodeInfoCount == 0)
        return;
    m_journal.fileOnly(u"база нод: "_s + QString::number(m_nodeInfoCount) + u" записей"_s);
    m_nodeInfoCount = 0;
}

void RadioSession::setState(RadioState state)
{
    if (state == RadioState::ready || state == RadioState::connecting)
        flushNodeInfos();
    if (m_disposed)
        return;
    m_state = state;
    if (state == RadioState::ready && m_myNodeNum)
        m_readyNodeNum = m_myNodeNum;
    Q_EMIT changed();
}

QCoro::Task<void> RadioSession::sendHeartbeat()
{
    QPointer<RadioSession> self(this);
    const quint64 link = m_linkId;
    const qint64 activity = m_rxActivity;
    meshtastic::ToRadio message;
    message.mutable_heartbeat();
    std::exception_ptr error;
    try {
        co_await send(std::move(message));
    } catch (...) {
        error = std::current_exception();
    }
    // A link torn down meanwhile keeps no timer behind.
    if (!self || !isLinkCurrent(link))
        co_return;
    if (error) {
        writeApp(u"heartbeat не отправлен: "_s + describeFailure(error).text);
        co_return;
    }
    m_heartbeatCheck.reset();
    m_heartbeatCheck = m_clock.singleShot(
        heartbeatAnswerWindow, [this, link, activity] { checkHeartbeat(link, activity); });
}

void RadioSession::checkHeartbeat(quint64 link, qint64 activity)
{
    if (!isLinkCurrent(link))
        return;
    if (m_rxActivity != activity) {
        m_heartbeatAnswered = true;
        return;
    }
    // Only a radio that has answered before is taken to be gone; serial and BLE links report
    // their end themselves.
    if (m_heartbeatAnswered && isTcp())
        linkDrop(link, u"нода не ответила на heartbeat"_s);
}

bool RadioSession::isTcp() const { return qobject_cast<TcpTransport*>(m_transport.get()); }

void RadioSession::writeApp(const QString& text) { m_journal.add(JournalKind::app, text); }

QDateTime RadioSession::localNow() const { return m_clock.now().toLocalTime(); }

QString formatDuration(std::chrono::milliseconds duration)
{
    const qint64 total = std::max<qint64>(0, duration.count() / 1000);
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const qint64 seconds = total % 60;
    if (hours >= 1) {
        return QString::number(hours) + u"ч "_s + QString::number(minutes) + u"м "_s
            + QString::number(seconds) + u'с';
    }
    if (minutes >= 1)
        return QString::number(minutes) + u"м "_s + QString::number(seconds) + u'с';
    return QString::number(seconds) + u'с';
}

} // namespace korvane
