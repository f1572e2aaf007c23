/*
 * Turns a refusal reason into a database error whose Russian user text and short English detail
 * are both chosen from that reason before the base class is constructed.
 */
#include "data/database/feed_query_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QString userText(FeedQueryError::Reason reason)
    {
        switch (reason) {
        case FeedQueryError::Reason::NoChat:
            return u"Не указан чат: нужен ключ канала или номер собеседника"_s;
        case FeedQueryError::Reason::InvalidTime:
            return u"Недопустимое время для выборки сообщений"_s;
        }
        // Reached only by a value outside the enumeration, which gets an empty text.
        return {};
    }

    QString detail(FeedQueryError::Reason reason)
    {
        // Every reason but `NoChat` gets the time detail, so a new reason needs its own branch
        // here.
        return reason == FeedQueryError::Reason::NoChat ? u"neither peer nor channel key"_s
                                                        : u"time cannot be stored"_s;
    }

} // namespace

FeedQueryError::FeedQueryError(Reason reason)
    : DatabaseError(userText(reason), 0, detail(reason))
    , m_reason(reason)
{
}

FeedQueryError::~FeedQueryError() = default;

} // namespace korvane
