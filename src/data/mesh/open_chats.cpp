/*
 * Counts the screens showing each chat and remembers recently seen messages in a set for lookup,
 * paired with a queue that decides which key is dropped first.
 */
#include "data/mesh/open_chats.h"

namespace korvane {

int OpenChats::open(const QString& chatId) { return ++m_counts[chatId]; }

void OpenChats::close(const QString& chatId)
{
    const auto entry = m_counts.find(chatId);
    if (entry == m_counts.end())
        return;
    // The entry must go at one, since isOpen() tests only for presence and a stored 0 would read
    // as open.
    if (*entry <= 1)
        m_counts.erase(entry);
    else
        --*entry;
}

bool OpenChats::isOpen(const QString& chatId) const { return m_counts.contains(chatId); }

int OpenChats::count(const QString& chatId) const { return m_counts.value(chatId, 0); }

namespace {

    QString seenKey(const QString& databasePath, const QString& chatId, qint64 messageId)
    {
        return databasePath + u'\n' + chatId + u'\n' + QString::number(messageId);
    }

} // namespace

void OpenChats::noteSeen(const QString& databasePath, const QString& chatId, qint64 messageId)
{
    const QString key = seenKey(databasePath, chatId, messageId);
    // A repeat keeps its old place, so the queue holds each key once and matches the set.
    if (m_seen.contains(key))
        return;
    m_seen.insert(key);
    m_seenOrder.enqueue(key);
    while (m_seenOrder.size() > seenLimit)
        m_seen.remove(m_seenOrder.dequeue());
}

bool OpenChats::wasSeen(const QString& databasePath, const QString& chatId, qint64 messageId) const
{
    return m_seen.contains(seenKey(databasePath, chatId, messageId));
}

} // namespace korvane
