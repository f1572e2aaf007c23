#include "features/chat/chat_page.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace korvane {

QString ChatPage::location(const QString& chatId)
{
    // Everything but the unreserved characters of RFC 3986 is encoded, UTF-8 first.
    return u"/chat/"_s + QString::fromLatin1(QUrl::toPercentEncoding(chatId));
}

} // namespace korvane
