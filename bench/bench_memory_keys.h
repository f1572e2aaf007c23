#pragma once

// The keychain of the benchmarks, in memory: what runs through the application's own wiring or a
// packet router needs one, and none of them measures it.

#include "data/settings/secure_store.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace korvane::bench {

class MemoryKeys final : public SecureStore {
public:
    QCoro::Task<void> write(QString name, QByteArray value) override
    {
        m_entries.insert(name, value);
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> read(QString name) override
    {
        const auto found = m_entries.constFind(name);
        co_return found == m_entries.cend() ? std::nullopt : std::optional<QByteArray>(*found);
    }
    QCoro::Task<void> remove(QString name) override
    {
        m_entries.remove(name);
        co_return;
    }

private:
    QMap<QString, QByteArray> m_entries;
};

} // namespace korvane::bench
