#include "core/transport/native_dns_sd_browser.h"

#include "core/transport/transport_error.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <dns_sd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {
    Q_LOGGING_CATEGORY(lcDnsSd, "korvane.dnssd")
}

// One running dns_sd operation: its reference and the notifier that feeds its replies to
// DNSServiceProcessResult on the UI thread. Destroying it stops the operation; no reply of it
// arrives afterwards.
struct NativeDnsSdBrowser::Operation {
    explicit Operation(DNSServiceRef ref)
        : m_ref(ref)
        , m_notifier(DNSServiceRefSockFD(ref), QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier, [this] {
            const DNSServiceErrorType error = DNSServiceProcessResult(m_ref);
            if (error != kDNSServiceErr_NoError) {
                // The daemon went away; stop polling a socket that will stay readable.
                qCWarning(lcDnsSd) << "DNS-SD processing failed:" << error;
                m_notifier.setEnabled(false);
            }
        });
    }
    ~Operation()
    {
        m_notifier.setEnabled(false);
        DNSServiceRefDeallocate(m_ref);
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    DNSServiceRef m_ref;
    QSocketNotifier m_notifier;
};

// One browsed service, kept while at least one interface reports it. It runs at most one
// operation at a time: its resolve, then the address query of the host that the resolve named.
struct NativeDnsSdBrowser::Entry {
    enum class Work { none, resolve, address };

    NativeDnsSdBrowser* owner = nullptr;
    QByteArray name; // as reported, UTF-8
    QByteArray type;
    QByteArray domain;
    std::vector<unsigned> interfaces;
    unsigned resolvedOn = 0;
    DnsSdService service;
    QByteArray host; // as the resolve named it, for the address query
    Work wanted = Work::none; // waiting for a free place
    Work runningWork = Work::none;
    std::unique_ptr<Operation> running;
    bool done = false; // `running` has answered or timed out; released by the next pump
    bool freshAddresses = false; // the next address answer replaces the known ones
    QTimer limit; // ends a running operation that does not answer
};

// The C callbacks of dns_sd; their context is the browser or one entry.
struct DnsSdCallbacks {
    static void DNSSD_API browse(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex,
        DNSServiceErrorType error, const char* name, const char* type, const char* domain,
        void* context)
    {
        static_cast<NativeDnsSdBrowser*>(context)->onBrowse(
            flags, interfaceIndex, error, name, type, domain);
    }

    static void DNSSD_API resolved(DNSServiceRef, DNSServiceFlags, uint32_t interfaceIndex,
        DNSServiceErrorType error, const char*, const char* hostTarget, uint16_t portNetworkOrder,
        uint16_t txtLength, const unsigned char* txtRecord, void* context)
    {
        auto* entry = static_cast<NativeDnsSdBrowser::Entry*>(context);
        if (error != kDNSServiceErr_NoError) {
            qCDebug(lcDnsSd) << "resolve failed:" << entry->name << error;
            entry->owner->answered(*entry);
            return;
        }
        const auto* portBytes = reinterpret_cast<const unsigned char*>(&portNetworkOrder);
        entry->service.port = int(portBytes[0]) << 8 | int(portBytes[1]);
        entry->service.hostName = QString::fromUtf8(hostTarget ? hostTarget : "");
        QMap<QByteArray, QByteArray> txt;
        const uint16_t count = TXTRecordGetCount(txtLength, txtRecord);
        for (uint16_t i = 0; i < count; ++i) {
            std::array<char, 256> key {};
            uint8_t valueLength = 0;
            const void* value = nullptr;
            if (TXTRecordGetItemAtIndex(
                    txtLength, txtRecord, i, uint16_t(key.size()), key.data(), &valueLength, &value)
                != kDNSServiceErr_NoError)
                continue;
            const QByteArray lowerKey
                = QByteArray(key.data(), qsizetype(::strnlen(key.data(), key.size()))).toLower();
            if (lowerKey.isEmpty() || txt.contains(lowerKey))
                continue; // the first occurrence of a key counts
            txt.insert(lowerKey,
                value ? QByteArray(static_cast<const char*>(value), valueLength) : QByteArray());
        }
        entry->service.txt = std::move(txt);

        // The addresses are looked up afresh after every resolve: the service may have moved.
        const QByteArray host = hostTarget ? QByteArray(hostTarget) : QByteArray();
        if (host != entry->host)
            entry->service.addresses.clear();
        entry->host = host;
        entry->resolvedOn = interfaceIndex;
        entry->wanted = host.isEmpty() ? NativeDnsSdBrowser::Entry::Work::none
                                       : NativeDnsSdBrowser::Entry::Work::address;
        entry->owner->answered(*entry);
        entry->owner->noteChanged();
    }

    static void DNSSD_API address(DNSServiceRef, DNSServiceFlags flags, uint32_t,
        DNSServiceErrorType error, const char*, uint16_t type, uint16_t, uint16_t length,
        const void* data, uint32_t, void* context)
    {
        auto* entry = static_cast<NativeDnsSdBrowser::Entry*>(context);
        if (error != kDNSServiceErr_NoError) {
            entry->owner->answered(*entry);
            return;
        }
        if (type != kDNSServiceType_A || length != 4 || !data)
            return;
        const auto* bytes = static_cast<const unsigned char*>(data);
        const QHostAddress address(
            quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3]);
        auto& list = entry->service.addresses;
        if ((flags & kDNSServiceFlagsAdd) && std::exchange(entry->freshAddresses, false))
            list.clear();
        const bool known = list.contains(address);
        if ((flags & kDNSServiceFlagsAdd) && !known)
            list.append(address);
        else if (!(flags & kDNSServiceFlagsAdd) && known)
            list.removeAll(address);
        else
            return;
        // One address is all a node needs; the query stops once its first answers are in.
        if (flags & kDNSServiceFlagsAdd)
            entry->owner->answered(*entry);
        entry->owner->noteChanged();
    }
};

NativeDnsSdBrowser::NativeDnsSdBrowser(QObject* parent)
    : DnsSdBrowser(parent)
{
}

NativeDnsSdBrowser::~NativeDnsSdBrowser()
{
    m_entries.clear();
    m_browse.reset();
}

QCoro::Task<void> NativeDnsSdBrowser::start(const QString& type)
{
    if (m_browse)
        co_return;
    DNSServiceRef ref = nullptr;
    const QByteArray typeUtf8 = type.toUtf8();
    const DNSServiceErrorType error = DNSServiceBrowse(
        &ref, 0, 0, typeUtf8.constData(), nullptr, &DnsSdCallbacks::browse, this);
    // The caller names the search ("Поиск в сети: "); these say what failed and what to do.
    if (error != kDNSServiceErr_NoError) {
        if (error == kDNSServiceErr_Unknown)
            throw TransportError(u"служба avahi-daemon не отвечает — запустите её или введите "
                                 u"адрес ноды в поле ниже"_s);
        throw TransportError(
            u"служба avahi-daemon ответила ошибкой %1 — введите адрес ноды в поле ниже"_s.arg(
                error));
    }
    m_browse = std::make_unique<Operation>(ref);
}

QCoro::Task<void> NativeDnsSdBrowser::stop()
{
    m_browse.reset();
    m_entries.clear();
    co_return;
}

QList<DnsSdService> NativeDnsSdBrowser::services() const
{
    QList<DnsSdService> list;
    list.reserve(qsizetype(m_entries.size()));
    for (const auto& entry : m_entries)
        list.append(entry->service);
    return list;
}

void NativeDnsSdBrowser::onBrowse(unsigned flags, unsigned interfaceIndex, int error,
    const char* name, const char* type, const char* domain)
{
    if (error != kDNSServiceErr_NoError) {
        qCWarning(lcDnsSd) << "browse reported an error:" << error;
        return;
    }
    const QByteArray nameBytes(name ? name : "");
    const QByteArray typeBytes(type ? type : "");
    const QByteArray domainBytes(domain ? domain : "");
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) {
        return entry->name == nameBytes && entry->type == typeBytes && entry->domain == domainBytes;
    });

    if (flags & kDNSServiceFlagsAdd) {
        if (it == m_entries.end()) {
            if (m_entries.size() >= size_t(maxServices)) {
                if (!std::exchange(m_overflowReported, true))
                    qCWarning(lcDnsSd) << "more than" << maxServices
                                       << "services announced; the others are ignored";
                return;
            }
            auto entry = std::make_unique<Entry>();
            entry->owner = this;
            entry->name = nameBytes;
            entry->type = typeBytes;
            entry->domain = domainBytes;
            entry->service.name = QString::fromUtf8(nameBytes);
            entry->limit.setSingleShot(true);
            QObject::connect(&entry->limit, &QTimer::timeout, this,
                [this, raw = entry.get()] { answered(*raw); });
            it = m_entries.insert(m_entries.end(), std::move(entry));
        }
        Entry& entry = **it;
        if (std::find(entry.interfaces.begin(), entry.interfaces.end(), interfaceIndex)
            == entry.interfaces.end())
            entry.interfaces.push_back(interfaceIndex);
        // Found anew (another interface, or announced again): it may have changed.
        if (entry.runningWork != Entry::Work::resolve)
            entry.wanted = Entry::Work::resolve;
        schedulePump();
        noteChanged();
        return;
    }

    if (it == m_entries.end())
        return;
    Entry& entry = **it;
    std::erase(entry.interfaces, interfaceIndex);
    if (entry.interfaces.empty()) {
        m_entries.erase(it);
        m_overflowReported = false;
    } else if (entry.resolvedOn == interfaceIndex) {
        // Seen elsewhere still: learn it again through an interface that reports it.
        entry.running.reset();
        entry.runningWork = Entry::Work::none;
        entry.limit.stop();
        entry.done = false;
        entry.host.clear();
        entry.service = DnsSdService { entry.service.name, {}, {}, {}, {} };
        entry.wanted = Entry::Work::resolve;
    }
    schedulePump();
    noteChanged();
}

bool NativeDnsSdBrowser::startWork(Entry& entry)
{
    const Entry::Work work = std::exchange(entry.wanted, Entry::Work::none);
    DNSServiceRef ref = nullptr;
    DNSServiceErrorType error = kDNSServiceErr_NoError;
    if (work == Entry::Work::resolve) {
        entry.resolvedOn = entry.interfaces.front();
        error = DNSServiceResolve(&ref, 0, entry.resolvedOn, entry.name.constData(),
            entry.type.constData(), entry.domain.constData(), &DnsSdCallbacks::resolved, &entry);
    } else if (work == Entry::Work::address) {
        entry.freshAddresses = true;
        error = DNSServiceQueryRecord(&ref, 0, entry.resolvedOn, entry.host.constData(),
            kDNSServiceType_A, kDNSServiceClass_IN, &DnsSdCallbacks::address, &entry);
    } else {
        return false;
    }
    if (error != kDNSServiceErr_NoError) {
        qCWarning(lcDnsSd) << "cannot look up" << entry.name << error;
        return false;
    }
    entry.running = std::make_unique<Operation>(ref);
    entry.runningWork = work;
    entry.done = false;
    entry.limit.start(answerTimeLimit);
    return true;
}

void NativeDnsSdBrowser::answered(Entry& entry)
{
    // Released from the event queue: this may run inside the operation's own callback.
    entry.done = true;
    entry.limit.stop();
    schedulePump();
}

void NativeDnsSdBrowser::schedulePump()
{
    if (std::exchange(m_pumpPosted, true))
        return;
    QMetaObject::invokeMethod(this, &NativeDnsSdBrowser::pump, Qt::QueuedConnection);
}

void NativeDnsSdBrowser::pump()
{
    m_pumpPosted = false;
    if (!m_browse)
        return;
    int running = 0;
    for (const auto& entry : m_entries) {
        if (entry->running && entry->done) {
            entry->running.reset();
            entry->runningWork = Entry::Work::none;
            entry->done = false;
        }
        if (entry->running)
            ++running;
    }
    // Oldest found first, so a flood of later services cannot starve the first ones.
    for (const auto& entry : m_entries) {
        if (running >= maxRunning)
            break;
        if (!entry->running && entry->wanted != Entry::Work::none && startWork(*entry))
            ++running;
    }
}

void NativeDnsSdBrowser::noteChanged()
{
    // Reported from the event queue, once per burst of replies: a listener may stop the browse,
    // which must not happen inside a dns_sd callback.
    if (m_changePosted)
        return;
    m_changePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_changePosted = false;
            if (m_browse)
                Q_EMIT servicesChanged();
        },
        Qt::QueuedConnection);
}

} // namespace korvane
