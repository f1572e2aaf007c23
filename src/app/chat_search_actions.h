#pragma once

#include "data/database/messages_table.h"

#include "korvane_app_export.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace korvane {

class ProviderContainer;

// What the chat search offers a screen: opening a found message in its feed and searching one
// chat. Holds the container it was built in; after that is gone every call fails.
class KORVANE_APP_EXPORT ChatSearchActions {
public:
    explicit ChatSearchActions(ProviderContainer* container = nullptr);

    // jumpToMessage in the held container.
    QCoro::Task<void> open(QString chatId, Message message) const;
    // searchFeed in the held container.
    QCoro::Task<QList<Message>> search(QString chatId, QString text) const;

    friend bool operator==(const ChatSearchActions&, const ChatSearchActions&) = default;

private:
    QPointer<ProviderContainer> m_container;
};

} // namespace korvane
