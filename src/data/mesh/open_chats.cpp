#include "data/mesh/open_chats.h"

namespace korvane {

int OpenChats::open(const QString& chatId) { return ++m_counts[chatId]; }

void OpenChats::close(const QString& chatId)
{
    const auto entry = m_counts.find(chatId);
    if (entry == m_counts.end())
        return;
    if (*entry <= 1)
        m_counts.erase(entry);
    else
        --*entry;
}

bool OpenChats::isOpen(const QString& chatId) const { return m_counts.contains(chatId); }

int OpenChats::count(const QString& chatId) const { return m_counts.value(chatId, 0); }

} // namespace korvane
