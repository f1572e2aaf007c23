#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QLocalSocket;
class QSemaphore;
class QQuickItem;
class QQuickWindow;
class QTimer;

namespace korvane {

class AppRouter;
class OtherXClient;

// Lets a test drive the running host the way a user's eyes and hands would: move through the
// application's own router, wait until the page on screen shows its content, read properties of
// named items, type into a field and time the frame that shows the letter, take a picture of the
// window, and close it. The host starts one only when the variable KORVANE_HOST_DRIVER names a
// local socket that the test listens on; the host connects out to it, so it still listens on
// nothing itself.
//
// The wire: one JSON object per line each way. A request has "do" and an optional "id"; the
// answer repeats the "id" and has "ok" with either the request's results or an "error" text.
// Requests are handled one at a time, in order; a wait answers when its condition holds or its
// time is up.
//
//   {"do":"state"}                       -> location, window size, whether the window is
//                                           exposed and active
//   {"do":"go","location":"/chat"}       -> the router goes there (also "push", "back")
//   {"do":"waitShown","timeoutMs":5000,"expect":[{"item":"messageList","property":"count",
//     "min":1}],"absent":["feedLoading"]}
//                                        -> ms until the shown page of the current location is
//                                           a built screen (no placeholder, no not-found page),
//                                           no busy indicator runs on it, every "expect" item is
//                                           visible (and its property, a dotted path, matches
//                                           "equals", "min" or "max"), no "absent" item is
//                                           visible
//   {"do":"goShown","location":"/chat/x","timeoutMs":5000,"expect":[...],"absent":[...]}
//                                        -> the router goes there, then as waitShown, the ms
//                                           counted from just before the go
//   {"do":"read","item":"x","properties":["count","controller.positioned"]}
//                                        -> "values" and whether the item is "visible"; with
//                                           "outOfScene": true also an item that is no longer in
//                                           the window's scene (the pages another tab keeps)
//   {"do":"geometry","item":"newDivider","relativeTo":"messageList"}
//                                        -> x, y, width, height of the item in the other one's
//                                           coordinates (the window's without "relativeTo"), and
//                                           that one's width and height
//   {"do":"rowAt","item":"messageList","y":1,"properties":["messageId"],"part":"bubbleBody"}
//                                        -> the row a list (a ListView) shows at height "y" of
//                                           its viewport (and "x", 1 by default): "found", its
//                                           "y" and "height" in the viewport, its "index" and
//                                           the listed properties; with "part", also "partY"
//                                           and "partHeight" of the row's visible item of that
//                                           objectName, in the viewport
//   {"do":"looks","requests":[{"do":"read",...},{"do":"rowAt",...}]}
//                                        -> "answers": the answers of the reads, geometries and
//                                           rows asked for, in order, each with its "ok", all
//                                           taken in one turn of the event loop (one moment of
//                                           the window)
//   {"do":"type","item":"nodeSearch","text":"a"}  -> ms from each key press to the frame that
//                                                    shows the field's new text
//   {"do":"click","item":"clearSearch"}          -> a left click in the middle of the item
//   {"do":"move","item":"nodeList","x":20,"y":30} -> the pointer moves there (in the item; its
//                                                    middle without "x" and "y") and rests;
//                                                    "x" and "y" in the window
//   {"do":"key","keys":"Ctrl+End"}               -> one key pressed and released, as from the
//                                                    keyboard: whether it was taken, and the
//                                                    objectName of the item with the focus
//   {"do":"frames"}                      -> "count": the frames the window has drawn so far
//   {"do":"watchFrames","items":["tabBadge","unreadBadge"]}
//                                        -> from now on, each frame the window draws is looked
//                                           at as it is made: for each name, whether an item of
//                                           that objectName shows in it. {"do":"watchedFrames"}
//                                           answers "frames" (those looked at) and "showing"
//                                           ({name: frames in which one showed}), and stops
//   {"do":"unmap","timeoutMs":5000}      -> the window's X window is unmapped through the X
//                                           server, as minimising does; answers once the window
//                                           is no longer exposed ("map": mapped again, answers
//                                           once it is exposed)
//   {"do":"unfocus","timeoutMs":5000}    -> the keyboard focus goes to a window of another X
//                                           client (an input-only window of the driver's own
//                                           second connection, as another application would
//                                           take it); answers once the window is not active
//                                           ("focus": the focus back on the window, answers once
//                                           it is active)
//   {"do":"holdDatabase"}                -> the node database's thread is held, as behind a long
//                                           write, until "releaseDatabase"; answers once it is
//                                           held (queries and writes queue meanwhile)
//   {"do":"shot","path":"/tmp/a.png"}
//   {"do":"resize","width":1920,"height":1080}
//   {"do":"quit"}
//
// Items are found by objectName among the visible items of the shown page first, then of the
// whole window. UI thread.
class HostDriver final : public QObject {
    Q_OBJECT

public:
    // The variable that names the test's socket.
    static constexpr const char* socketVariable = "KORVANE_HOST_DRIVER";

    HostDriver(QQuickWindow* window, AppRouter* router, QObject* parent = nullptr);
    ~HostDriver() override;

    // Connects to `socketPath`; false when nobody listens there.
    bool connectTo(const QString& socketPath);

private:
    void onReadyRead();
    void next();
    void handle(const QJsonObject& request);
    void answer(QJsonObject answer);
    void fail(const QString& error);

    void waitShown(const QJsonObject& request);
    // The answer to a "read", "geometry" or "rowAt" request; with "error" when it has none.
    QJsonObject look(const QJsonObject& request) const;
    // Answers once `problem` gives nothing, or fails with its last text when `request`'s time
    // is up; the clock runs from the call.
    void waitUntil(const QJsonObject& request, std::function<QString()> problem);
    void checkWait();
    // The X window requests: false (and the request failed) when the window is not on X.
    bool changeXWindow(const QString& what);
    void type(const QJsonObject& request);
    void typeNext();

    // The RoutePage item of the location on screen, if it is shown.
    QQuickItem* shownPage() const;
    QQuickItem* findItem(const QString& objectName) const;
    // What keeps the shown page from counting as showing its content; empty when nothing does.
    QString shownProblem() const;

    QPointer<QQuickWindow> m_window;
    QPointer<AppRouter> m_router;
    QLocalSocket* m_socket = nullptr;
    QByteArray m_buffer;
    QList<QJsonObject> m_queue;
    bool m_busy = false;
    QJsonObject m_current;

    // The wait in progress, and what keeps it from ending.
    QTimer* m_poll = nullptr;
    QElapsedTimer m_waitClock;
    qint64 m_waitLimitMs = 0;
    std::function<QString()> m_waitProblem;

    // The second X connection whose window takes the keyboard focus away; opened at the first
    // "unfocus".
    std::unique_ptr<OtherXClient> m_otherClient;

    // The typing in progress.
    QPointer<QQuickItem> m_typeTarget;
    QString m_typeText;
    int m_typeAt = 0;
    QString m_typeExpected;
    QElapsedTimer m_keyClock;
    // Timestamps of driven pointer events, rising as the platform's do.
    QElapsedTimer m_pointerClock;
    QList<double> m_keyMs;
    QMetaObject::Connection m_frameConnection;

    // Frames drawn since the driver started (counted on the render thread).
    std::shared_ptr<std::atomic<qint64>> m_frames;

    // The frames watched for items that show in them.
    QMetaObject::Connection m_watchConnection;
    QStringList m_watchedNames;
    qint64 m_watchedFrames = 0;
    QHash<QString, qint64> m_watchedShowing;

    // Holds the node database's thread while it is not released; let go with the driver.
    std::shared_ptr<QSemaphore> m_databaseGate;
};

} // namespace korvane
