#include "app/uncaught_error_hook.h"

#include "core/common/error.h"

#include <QObject>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    UncaughtErrorHandler& handlerSlot()
    {
        static UncaughtErrorHandler handler;
        return handler;
    }

} // namespace

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    return std::exchange(handlerSlot(), std::move(handler));
}

bool reportUncaughtError(std::exception_ptr error, const QObject* receiver)
{
    const UncaughtErrorHandler& handler = handlerSlot();
    if (!handler)
        return false;
    // C++ keeps no trace of a caught exception; the object that was handling the event is the
    // best pointer to where it came from.
    QString where = u"в обработчике событий"_s;
    if (receiver) {
        where += u" "_s + QString::fromLatin1(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            where += u" «"_s + receiver->objectName() + u"»"_s;
    }
    handler(errorMessage(error) + u"\n"_s + where);
    return true;
}

} // namespace korvane
