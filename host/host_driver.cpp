#include "host/host_driver.h"

#include "app/app_router.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "data/database/app_database.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

// Qt's entry for a pointer event as the platform hands it over, the one Qt Test's mouse functions
// use. A mouse event sent straight to the window skips the pointing device's record of the press,
// so a control takes the press (and the keyboard) but never turns it into a click.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
    Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
    Qt::KeyboardModifiers modifiers, int timestamp);

namespace korvane {

namespace {

    // How often a wait looks at the window again.
    constexpr int pollMs = 10;
    // A key press whose frame does not come within this time counts as lost.
    constexpr int keyFrameLimitMs = 5000;

    void collect(QQuickItem* item, QList<QQuickItem*>& into)
    {
        if (!item)
            return;
        into.append(item);
        const QList<QQuickItem*> children = item->childItems();
        for (QQuickItem* child : children)
            collect(child, into);
    }

    bool showing(const QQuickItem* item)
    {
        return item && item->isVisible() && item->width() > 0 && item->height() > 0
            && item->opacity() > 0;
    }

    // A dotted property path: "controller.positioned" reads `controller`, then its `positioned`.
    QVariant readPath(QObject* object, const QString& path)
    {
        QVariant value;
        const QStringList steps = path.split(u'.');
        for (qsizetype i = 0; i < steps.size(); ++i) {
            if (!object)
                return {};
            value = object->property(steps.at(i).toUtf8().constData());
            if (i + 1 < steps.size())
                object = value.value<QObject*>();
        }
        return value;
    }

    QJsonValue toJson(const QVariant& value)
    {
        if (!value.isValid())
            return QJsonValue(QJsonValue::Undefined);
        if (QObject* object = value.value<QObject*>())
            return object->objectName().isEmpty()
                ? QString::fromLatin1(object->metaObject()->className())
                : object->objectName();
        const QJsonValue json = QJsonValue::fromVariant(value);
        return json.isNull() ? QJsonValue(value.toString()) : json;
    }

} // namespace

// Another client of the window's X server: a connection of its own with one input-only window
// (it draws nothing, so the application's window stays exposed), which takes the keyboard focus
// as another application's window would.
class OtherXClient {
public:
    OtherXClient() = default;
    OtherXClient(const OtherXClient&) = delete;
    OtherXClient& operator=(const OtherXClient&) = delete;
    ~OtherXClient()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // Connects to the server of DISPLAY and maps the window; false when that failed.
    bool open()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem == 0)
            return false;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, 0, m_window, screens.data->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        return true;
    }

    // Gives the window the keyboard focus (no window manager redirects the map before it, so
    // the window is viewable by then); false when the server refused.
    bool takeFocus()
    {
        xcb_generic_error_t* error = xcb_request_check(m_connection,
            xcb_set_input_focus_checked(
                m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME));
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
};

// The moments of one key press's frame, written by the render thread.
struct KeyFrame {
    std::atomic<bool> pressed { false };
    std::atomic<bool> synced { false };
    std::atomic<bool> swapped { false };
};

HostDriver::HostDriver(QQuickWindow* window, AppRouter* router, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_router(router)
    , m_poll(new QTimer(this))
{
    m_poll->setInterval(pollMs);
    connect(m_poll, &QTimer::timeout, this, &HostDriver::checkWait);
    m_frames = std::make_shared<std::atomic<qint64>>(0);
    if (window) {
        connect(
            window, &QQuickWindow::frameSwapped, this, [frames = m_frames] { ++*frames; },
            Qt::DirectConnection);
    }
}

HostDriver::~HostDriver()
{
    disconnect(m_frameConnection);
    if (m_databaseGate)
        m_databaseGate->release();
}

bool HostDriver::connectTo(const QString& socketPath)
{
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &HostDriver::onReadyRead);
    m_socket->connectToServer(socketPath);
    return m_socket->waitForConnected(5000);
}

void HostDriver::onReadyRead()
{
    m_buffer += m_socket->readAll();
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (!document.isObject()) {
            m_queue.append(QJsonObject { { u"do"_s, u"invalid"_s } });
            continue;
        }
        m_queue.append(document.object());
    }
    next();
}

void HostDriver::next()
{
    if (m_busy || m_queue.isEmpty())
        return;
    m_busy = true;
    m_current = m_queue.takeFirst();
    handle(m_current);
}

void HostDriver::answer(QJsonObject answer)
{
    if (m_current.contains(u"id"_s))
        answer.insert(u"id"_s, m_current.value(u"id"_s));
    if (!answer.contains(u"ok"_s))
        answer.insert(u"ok"_s, true);
    m_socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
    m_socket->flush();
    m_busy = false;
    m_current = {};
    // The next request waits for the event loop, so what this one started can settle.
    QTimer::singleShot(0, this, &HostDriver::next);
}

void HostDriver::fail(const QString& error)
{
    answer(QJsonObject { { u"ok"_s, false }, { u"error"_s, error } });
}

QJsonObject HostDriver::look(const QJsonObject& request) const
{
    const auto failed = [](const QString& error) { return QJsonObject { { u"error"_s, error } }; };
    const QString what = request.value(u"do"_s).toString();
    if (what == u"geometry"_s) {
        QQuickItem* item = findItem(request.value(u"item"_s).toString());
        if (!item)
            return failed(u"no item "_s + request.value(u"item"_s).toString());
        const QString relativeTo = request.value(u"relativeTo"_s).toString();
        QQuickItem* frame = relativeTo.isEmpty() ? m_window->contentItem() : findItem(relativeTo);
        if (!frame)
            return failed(u"no item "_s + relativeTo);
        const QRectF rect = item->mapRectToItem(frame, QRectF(0, 0, item->width(), item->height()));
        return QJsonObject { { u"x"_s, rect.x() }, { u"y"_s, rect.y() },
            { u"width"_s, rect.width() }, { u"height"_s, rect.height() },
            { u"frameWidth"_s, frame->width() }, { u"frameHeight"_s, frame->height() },
            { u"visible"_s, showing(item) } };
    }
    if (what == u"read"_s) {
        const QString name = request.value(u"item"_s).toString();
        QQuickItem* item = findItem(name);
        // A page another tab keeps while it shows is out of the scene: it is found under the
        // window's items that have no parent item.
        if (!item && request.value(u"outOfScene"_s).toBool()) {
            const QList<QQuickItem*> owned = m_window->findChildren<QQuickItem*>();
            for (QQuickItem* root : owned) {
                if (root->parentItem() || root == m_window->contentItem())
                    continue;
                QList<QQuickItem*> items;
                collect(root, items);
                const auto named = std::find_if(items.cbegin(), items.cend(),
                    [&](const QQuickItem* each) { return each->objectName() == name; });
                if (named != items.cend()) {
                    item = *named;
                    break;
                }
            }
        }
        if (!item)
            return failed(u"no item "_s + request.value(u"item"_s).toString());
        QJsonObject values;
        const QJsonArray properties = request.value(u"properties"_s).toArray();
        for (const QJsonValue& property : properties)
            values.insert(property.toString(), toJson(readPath(item, property.toString())));
        return QJsonObject { { u"values"_s, values }, { u"visible"_s, showing(item) } };
    }
    if (what == u"rowAt"_s) {
        QQuickItem* list = findItem(request.value(u"item"_s).toString());
        if (!list)
            return failed(u"no item "_s + request.value(u"item"_s).toString());
        // What the next frame draws: rows the list builds at its next layout are there.
        QMetaObject::invokeMethod(list, "forceLayout");
        const double contentX = list->property("contentX").toDouble();
        const double contentY = list->property("contentY").toDouble();
        QQuickItem* row = nullptr;
        if (!QMetaObject::invokeMethod(list, "itemAt", Q_RETURN_ARG(QQuickItem*, row),
                Q_ARG(qreal, contentX + request.value(u"x"_s).toDouble(1)),
                Q_ARG(qreal, contentY + request.value(u"y"_s).toDouble(1))))
            return failed(u"not a list: "_s + request.value(u"item"_s).toString());
        if (!row)
            return QJsonObject { { u"found"_s, false } };
        QJsonObject values;
        const QJsonArray properties = request.value(u"properties"_s).toArray();
        for (const QJsonValue& property : properties)
            values.insert(property.toString(), toJson(readPath(row, property.toString())));
        QJsonObject found { { u"found"_s, true }, { u"y"_s, row->y() - contentY },
            { u"height"_s, row->height() }, { u"index"_s, toJson(row->property("index")) },
            { u"values"_s, values } };
        // Where a named part of the row (its text, say) stands in the viewport, when it shows.
        if (const QString name = request.value(u"part"_s).toString(); !name.isEmpty()) {
            const QQuickItem* part = row->findChild<QQuickItem*>(name);
            if (part && part->isVisible()) {
                const QRectF rect
                    = part->mapRectToItem(list, QRectF(0, 0, part->width(), part->height()));
                found.insert(u"partY"_s, rect.y());
                found.insert(u"partHeight"_s, rect.height());
            }
        }
        return found;
    }
    return failed(u"not a look: "_s + what);
}

void HostDriver::handle(const QJsonObject& request)
{
    const QString what = request.value(u"do"_s).toString();
    if (!m_window)
        return fail(u"no window"_s);
    if (what == u"state"_s) {
        return answer(QJsonObject {
            { u"location"_s, m_router ? m_router->location() : QString() },
            { u"width"_s, m_window->width() },
            { u"height"_s, m_window->height() },
            { u"exposed"_s, m_window->isExposed() },
            { u"active"_s, m_window->isActive() },
        });
    }
    if (what == u"go"_s || what == u"push"_s) {
        if (!m_router)
            return fail(u"no router"_s);
        const QString location = request.value(u"location"_s).toString();
        if (what == u"go"_s)
            m_router->go(location);
        else
            m_router->push(location);
        return answer({});
    }
    if (what == u"back"_s) {
        if (!m_router)
            return fail(u"no router"_s);
        return answer(QJsonObject { { u"wentBack"_s, m_router->back() } });
    }
    if (what == u"waitShown"_s)
        return waitShown(request);
    if (what == u"goShown"_s) {
        if (!m_router)
            return fail(u"no router"_s);
        // The clock runs from before the go: building the page is part of the wait.
        m_waitLimitMs = request.value(u"timeoutMs"_s).toInteger(5000);
        m_waitClock.start();
        m_router->go(request.value(u"location"_s).toString());
        m_waitProblem = [this] { return shownProblem(); };
        m_poll->start();
        return checkWait();
    }
    if (what == u"unmap"_s || what == u"map"_s || what == u"unfocus"_s || what == u"focus"_s) {
        if (!changeXWindow(what))
            return;
        const bool wanted = what == u"map"_s || what == u"focus"_s;
        const bool exposure = what.endsWith(u"map"_s);
        return waitUntil(request, [this, wanted, exposure]() -> QString {
            const bool now = exposure ? m_window->isExposed() : m_window->isActive();
            if (now == wanted)
                return {};
            return u"the window is "_s + (wanted ? u"not "_s : QString())
                + (exposure ? u"exposed"_s : u"active"_s);
        });
    }
    if (what == u"geometry"_s || what == u"read"_s || what == u"rowAt"_s) {
        QJsonObject looked = look(request);
        if (looked.contains(u"error"_s))
            return fail(looked.value(u"error"_s).toString());
        return answer(looked);
    }
    if (what == u"looks"_s) {
        // All in one turn of the event loop: what they see belongs to one moment.
        QJsonArray answers;
        for (const QJsonValue& each : request.value(u"requests"_s).toArray()) {
            QJsonObject looked = look(each.toObject());
            looked.insert(u"ok"_s, !looked.contains(u"error"_s));
            answers.append(looked);
        }
        return answer(QJsonObject { { u"answers"_s, answers } });
    }
    if (what == u"type"_s)
        return type(request);
    if (what == u"frames"_s)
        return answer(QJsonObject { { u"count"_s, double(m_frames->load()) } });
    if (what == u"watchFrames"_s) {
        disconnect(m_watchConnection);
        m_watchedNames.clear();
        for (const QJsonValue& name : request.value(u"items"_s).toArray())
            m_watchedNames << name.toString();
        m_watchedFrames = 0;
        m_watchedShowing.clear();
        // On the UI thread as the frame is made, after the animations moved and before its
        // items are handed to the renderer: what they are now is what the frame shows.
        m_watchConnection = connect(m_window, &QQuickWindow::afterAnimating, this, [this] {
            ++m_watchedFrames;
            QList<QQuickItem*> items;
            collect(m_window->contentItem(), items);
            for (const QString& name : std::as_const(m_watchedNames)) {
                if (std::any_of(items.cbegin(), items.cend(), [&name](const QQuickItem* item) {
                        return item->objectName() == name && showing(item);
                    }))
                    ++m_watchedShowing[name];
            }
        });
        return answer({});
    }
    if (what == u"watchedFrames"_s) {
        disconnect(m_watchConnection);
        QJsonObject showingFrames;
        for (const QString& name : std::as_const(m_watchedNames))
            showingFrames.insert(name, double(m_watchedShowing.value(name)));
        return answer(QJsonObject {
            { u"frames"_s, double(m_watchedFrames) }, { u"showing"_s, showingFrames } });
    }
    if (what == u"click"_s || what == u"move"_s) {
        QQuickItem* item = findItem(request.value(u"item"_s).toString());
        if (!showing(item))
            return fail(u"no item "_s + request.value(u"item"_s).toString());
        // In the middle of the item unless the request gives the point in the item, as the
        // window gets it from the pointer.
        const QPointF at
            = item->mapToScene(QPointF(request.value(u"x"_s).toDouble(item->width() / 2),
                request.value(u"y"_s).toDouble(item->height() / 2)));
        const QPointF global = m_window->mapToGlobal(at);
        if (!m_pointerClock.isValid())
            m_pointerClock.start();
        // Never at time 0, which only Qt Quick's own hovers have (for items that moved under a
        // still pointer).
        const auto send = [&](QEvent::Type type, Qt::MouseButtons held, Qt::MouseButton button) {
            qt_handleMouseEvent(m_window, at, global, held, button, type, Qt::NoModifier,
                int(m_pointerClock.elapsed()) + 1);
        };
        send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
        if (what == u"move"_s)
            return answer(QJsonObject { { u"x"_s, at.x() }, { u"y"_s, at.y() } });
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton);
        return answer({});
    }
    if (what == u"key"_s) {
        // One key as the window gets it from the keyboard: to the item with the active focus.
        const QKeySequence sequence = QKeySequence::fromString(
            request.value(u"keys"_s).toString(), QKeySequence::PortableText);
        if (sequence.count() != 1)
            return fail(u"not one key: "_s + request.value(u"keys"_s).toString());
        const QKeyCombination combination = sequence[0];
        QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
        QCoreApplication::sendEvent(m_window, &press);
        QCoreApplication::sendEvent(m_window, &release);
        const QQuickItem* focus = m_window->activeFocusItem();
        return answer(QJsonObject { { u"accepted"_s, press.isAccepted() },
            { u"focus"_s, focus ? focus->objectName() : QString() } });
    }
    if (what == u"shot"_s) {
        const QString path = request.value(u"path"_s).toString();
        if (!m_window->grabWindow().save(path))
            return fail(u"the picture could not be saved"_s);
        return answer({});
    }
    if (what == u"resize"_s) {
        m_window->resize(request.value(u"width"_s).toInt(), request.value(u"height"_s).toInt());
        return answer({});
    }
    if (what == u"holdDatabase"_s) {
        ProviderContainer* container
            = ProviderContainer::attachedToEngineOf(m_window->contentItem());
        if (!container || container->isDisposed())
            return fail(u"no container"_s);
        if (m_databaseGate)
            return fail(u"the database is held already"_s);
        m_databaseGate = std::make_shared<QSemaphore>();
        auto held = std::make_shared<std::atomic<bool>>(false);
        (void)container->read(databaseProvider)
            ->database()
            .run([gate = m_databaseGate, held](Connection&) {
                *held = true;
                gate->acquire();
                return 0;
            });
        return waitUntil(request,
            [held]() -> QString { return *held ? QString() : u"the database's thread is busy"_s; });
    }
    if (what == u"releaseDatabase"_s) {
        if (const std::shared_ptr<QSemaphore> gate = std::exchange(m_databaseGate, nullptr))
            gate->release();
        return answer({});
    }
    if (what == u"quit"_s) {
        if (const std::shared_ptr<QSemaphore> gate = std::exchange(m_databaseGate, nullptr))
            gate->release();
        answer({});
        QTimer::singleShot(0, qApp, [] {
            const auto windows = QGuiApplication::topLevelWindows();
            for (QWindow* window : windows)
                window->close();
        });
        return;
    }
    fail(u"unknown request "_s + what);
}

QQuickItem* HostDriver::shownPage() const
{
    if (!m_window)
        return nullptr;
    QList<QQuickItem*> items;
    collect(m_window->contentItem(), items);
    for (QQuickItem* item : std::as_const(items)) {
        if (item->objectName().startsWith(u"page:"_s) && item->property("shown").toBool()
            && item->isVisible())
            return item;
    }
    return nullptr;
}

QQuickItem* HostDriver::findItem(const QString& objectName) const
{
    if (!m_window || objectName.isEmpty())
        return nullptr;
    // The shown page first, then the whole window (popups and the shell); an item on screen
    // wins over one that is hidden.
    QQuickItem* hidden = nullptr;
    const auto shownUnder = [&](QQuickItem* root) -> QQuickItem* {
        QList<QQuickItem*> items;
        collect(root, items);
        for (QQuickItem* item : std::as_const(items)) {
            if (item->objectName() != objectName)
                continue;
            if (showing(item))
                return item;
            hidden = hidden ? hidden : item;
        }
        return nullptr;
    };
    if (QQuickItem* found = shownUnder(shownPage()))
        return found;
    if (QQuickItem* found = shownUnder(m_window->contentItem()))
        return found;
    return hidden;
}

QString HostDriver::shownProblem() const
{
    QQuickItem* page = shownPage();
    if (!page)
        return u"no page on screen for "_s + (m_router ? m_router->location() : QString());
    if (page->property("notFound").toBool())
        return u"the not-found page is on screen"_s;
    QList<QQuickItem*> items;
    collect(page, items);
    for (QQuickItem* item : std::as_const(items)) {
        if (item->objectName() == u"routeScreen"_s && !item->property("item").value<QObject*>())
            return u"the page has no screen (placeholder or still loading)"_s;
    }
    for (QQuickItem* item : std::as_const(items)) {
        if (item->inherits("QQuickBusyIndicator") && showing(item)
            && item->property("running").toBool())
            return u"a busy indicator runs: "_s + item->objectName();
    }
    const QJsonArray expected = m_current.value(u"expect"_s).toArray();
    for (const QJsonValue& entry : expected) {
        const QJsonObject expect
            = entry.isString() ? QJsonObject { { u"item"_s, entry.toString() } } : entry.toObject();
        const QString name = expect.value(u"item"_s).toString();
        QQuickItem* item = findItem(name);
        if (!showing(item))
            return u"not shown: "_s + name;
        const QString property = expect.value(u"property"_s).toString();
        if (property.isEmpty())
            continue;
        const QVariant value = readPath(item, property);
        const QString label = name + u'.' + property + u" = "_s + value.toString();
        if (expect.contains(u"equals"_s) && toJson(value) != expect.value(u"equals"_s)
            && value.toString() != expect.value(u"equals"_s).toVariant().toString())
            return label;
        if (expect.contains(u"min"_s) && value.toDouble() < expect.value(u"min"_s).toDouble())
            return label;
        if (expect.contains(u"max"_s) && value.toDouble() > expect.value(u"max"_s).toDouble())
            return label;
    }
    const QJsonArray absent = m_current.value(u"absent"_s).toArray();
    for (const QJsonValue& name : absent) {
        if (showing(findItem(name.toString())))
            return u"shown: "_s + name.toString();
    }
    return {};
}

void HostDriver::waitShown(const QJsonObject& request)
{
    waitUntil(request, [this] { return shownProblem(); });
}

void HostDriver::waitUntil(const QJsonObject& request, std::function<QString()> problem)
{
    m_waitLimitMs = request.value(u"timeoutMs"_s).toInteger(5000);
    m_waitClock.start();
    m_waitProblem = std::move(problem);
    m_poll->start();
    checkWait();
}

bool HostDriver::changeXWindow(const QString& what)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        fail(u"the window is not on an X server"_s);
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(m_window->winId());
    if (what == u"unmap"_s) {
        xcb_unmap_window(connection, window);
    } else if (what == u"map"_s) {
        xcb_map_window(connection, window);
    } else if (what == u"focus"_s) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    } else {
        if (!m_otherClient) {
            auto client = std::make_unique<OtherXClient>();
            if (!client->open()) {
                fail(u"no second connection to the X server"_s);
                return false;
            }
            m_otherClient = std::move(client);
        }
        if (!m_otherClient->takeFocus()) {
            fail(u"the other client's window did not take the focus"_s);
            return false;
        }
    }
    xcb_flush(connection);
    return true;
}

void HostDriver::checkWait()
{
    if (!m_poll->isActive())
        return;
    const QString problem = m_waitProblem ? m_waitProblem() : QString();
    if (problem.isEmpty()) {
        m_poll->stop();
        return answer(QJsonObject { { u"ms"_s, double(m_waitClock.elapsed()) } });
    }
    if (m_waitClock.elapsed() >= m_waitLimitMs) {
        m_poll->stop();
        answer(QJsonObject { { u"ok"_s, false },
            { u"error"_s, u"not done within %1 ms: %2"_s.arg(m_waitLimitMs).arg(problem) },
            { u"location"_s, m_router ? m_router->location() : QString() } });
    }
}

void HostDriver::type(const QJsonObject& request)
{
    m_typeTarget = findItem(request.value(u"item"_s).toString());
    if (!showing(m_typeTarget))
        return fail(u"no field "_s + request.value(u"item"_s).toString());
    m_typeTarget->forceActiveFocus(Qt::OtherFocusReason);
    m_typeText = request.value(u"text"_s).toString();
    m_typeAt = 0;
    m_keyMs.clear();
    typeNext();
}

void HostDriver::typeNext()
{
    disconnect(m_frameConnection);
    if (!m_typeTarget || !m_window)
        return fail(u"the field went away"_s);
    if (m_typeAt >= m_typeText.size()) {
        QJsonArray keys;
        for (double ms : std::as_const(m_keyMs))
            keys.append(ms);
        return answer(QJsonObject {
            { u"keyMs"_s, keys }, { u"text"_s, m_typeTarget->property("text").toString() } });
    }
    const QString letter = m_typeText.mid(m_typeAt++, 1);
    // The frame that shows the letter is the first one synchronised after the press.
    auto frame = std::make_shared<KeyFrame>();
    const QPointer<HostDriver> guard(this);
    QMetaObject::Connection synced = connect(
        m_window, &QQuickWindow::afterSynchronizing, this,
        [frame] {
            if (frame->pressed)
                frame->synced = true;
        },
        Qt::DirectConnection);
    m_frameConnection = connect(
        m_window, &QQuickWindow::frameSwapped, this,
        [this, frame, synced, guard] {
            if (!frame->synced || frame->swapped.exchange(true))
                return;
            const double ms = double(m_keyClock.nsecsElapsed()) / 1e6;
            QMetaObject::invokeMethod(
                this,
                [this, ms, synced, guard] {
                    if (!guard)
                        return;
                    disconnect(synced);
                    m_keyMs.append(ms);
                    typeNext();
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    const int code = letter.at(0).isLetter() ? Qt::Key(letter.at(0).toUpper().unicode()) : 0;
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, letter);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, letter);
    m_keyClock.start();
    frame->pressed = true;
    QCoreApplication::sendEvent(m_window, &press);
    QCoreApplication::sendEvent(m_window, &release);
    m_window->update();
    const int at = m_typeAt;
    QTimer::singleShot(keyFrameLimitMs, this, [this, frame, synced, at] {
        if (frame->swapped || at != m_typeAt || !m_busy)
            return;
        disconnect(synced);
        disconnect(m_frameConnection);
        fail(u"no frame came after a key press"_s);
    });
}

} // namespace korvane
