#include "support/qml_warnings.h"

#include "core/common/keep_libraries_loaded.h"
#include "support/loopback_only_network.h"

#include <QByteArrayView>
#include <QMetaMethod>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtQuickTest>

#include <atomic>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace korvane::test {

namespace {

    // Warnings that Qt gives from its own code whatever QML uses it; each with the reason it
    // cannot be avoided in ours. Kept short: a warning our QML causes is fixed, not listed.
    constexpr QStringView allowedWarnings[] = {
        // An Image whose source cannot be had always warns with the image provider's reason
        // (QQuickImageBase::requestFinished), although its Error status is all a view needs: a
        // picture deleted from its server shows the thumbnail's failure box, as it should.
        u"QQuickImage: Картинка недоступна",
    };

    // The handler under the recording one, and the one the process had before watch().
    std::atomic<QtMessageHandler> s_next { nullptr };
    std::atomic<QtMessageHandler> s_first { nullptr };
    // Above zero while this thread is inside the recording handler.
    thread_local int t_depth = 0;

    QMutex s_mutex;
    QStringList s_recorded;
    std::function<bool(const QString&)> s_listener;
    QList<ExpectedQmlWarning*> s_expected;

    void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (t_depth > 0) {
            // Qt Quick Test's handler hands messages back up once its log has stopped, to the
            // handler it found, which is this one: the message was seen on the way down.
            s_first.load()(type, context, message);
            return;
        }
        ++t_depth;
        if (isQmlWarning(type, context, message) && !QmlWarnings::isExpected(message)) {
            const QString text = qFormatLogMessage(type, context, message);
            std::function<bool(const QString&)> listener;
            {
                const QMutexLocker lock(&s_mutex);
                listener = s_listener;
            }
            if (!listener || !listener(text)) {
                const QMutexLocker lock(&s_mutex);
                s_recorded.append(text);
            }
        }
        s_next.load()(type, context, message);
        --t_depth;
    }

    bool startsWithAny(const QString& text, std::initializer_list<QStringView> prefixes)
    {
        for (const QStringView prefix : prefixes) {
            if (text.startsWith(prefix))
                return true;
        }
        return false;
    }

    // Hands Qt Quick Test's calls on to the test's own setup object and starts the test log
    // before the first QML of the run: Qt Quick Test installs the log's message handler when
    // its first test case starts, and that handler passes nothing on to the one under it. The
    // log is started through a TestResult, as every TestCase starts it (a second start does
    // nothing), and the recording handler then goes on top of the log's.
    class QuickTestHooks : public QObject {
        Q_OBJECT

    public:
        explicit QuickTestHooks(QObject* setup)
            : m_setup(setup)
        {
        }

        bool watching() const { return m_watching; }

    public Q_SLOTS:
        void applicationAvailable() { forward("applicationAvailable()"); }
        void qmlEngineAvailable(QQmlEngine* engine)
        {
            forward("qmlEngineAvailable(QQmlEngine*)", Q_ARG(QQmlEngine*, engine));
            if (m_watching)
                return;
            QQmlComponent component(engine);
            component.setData("import QtTest\nTestResult {}\n", QUrl());
            const std::unique_ptr<QObject> result(component.create());
            if (result && QMetaObject::invokeMethod(result.get(), "startLogging")) {
                QmlWarnings::watch();
                m_watching = true;
            }
        }
        void cleanupTestCase() { forward("cleanupTestCase()"); }

    private:
        void forward(const char* signature, QGenericArgument argument = QGenericArgument(nullptr))
        {
            if (!m_setup)
                return;
            const QMetaObject* meta = m_setup->metaObject();
            const int index = meta->indexOfMethod(signature);
            if (index >= 0)
                meta->method(index).invoke(m_setup, argument);
        }

        QObject* m_setup;
        bool m_watching = false;
    };

} // namespace

bool isQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return false;
    for (const QStringView allowed : allowedWarnings) {
        if (message.contains(allowed))
            return false;
    }
    // The console of QML's scripts and Qt's QML and Qt Quick categories. (The "js" category is
    // also what a web page's console writes to, which is no QML: that counts only with a QML or
    // script file, below.)
    const QByteArrayView category(context.category ? context.category : "");
    if (category == "qml" || category.startsWith("qt.qml") || category.startsWith("qt.quick"))
        return true;
    // The engine's binding, script and type warnings name their file.
    const QByteArrayView file(context.file ? context.file : "");
    if (file.endsWith(".qml") || file.endsWith(".js") || file.endsWith(".mjs")
        || file.startsWith("qrc:"))
        return true;
    // The engine's own words, and QML warnings of objects without a file.
    return startsWithAny(message,
               { u"<Unknown File>", u"QQmlComponent", u"QQmlEngine", u"QQmlExpression", u"QQuick",
                   u"QML " })
        || message.contains(u"in the process of being created at engine destruction");
}

QString markedMessagePattern()
{
    return u"%{if-warning}<W|%{category}|%{file}>%{endif}%{if-critical}<C|%{category}|%{file}>"
           u"%{endif}%{if-category}%{category}: %{endif}%{message}"_s;
}

QStringList qmlWarningsIn(const QByteArray& output)
{
    static const QRegularExpression marked(u"^<([WC])\\|([^|]*)\\|([^>]*)>(.*)$"_s);
    QStringList found;
    for (const QByteArray& line : output.split('\n')) {
        const QRegularExpressionMatch match = marked.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        const QByteArray category = match.captured(2).toUtf8();
        const QByteArray file = match.captured(3).toUtf8();
        // The message as the handler got it, without the category the pattern put before it.
        QString message = match.captured(4);
        if (!category.isEmpty() && category != "default"
            && message.startsWith(match.captured(2) + u": "_s))
            message = message.mid(match.captured(2).size() + 2);
        const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), 0, nullptr,
            category.isEmpty() ? "default" : category.constData());
        const QtMsgType type = match.captured(1) == u"W"_s ? QtWarningMsg : QtCriticalMsg;
        if (isQmlWarning(type, context, message))
            found << QString::fromUtf8(line);
    }
    return found;
}

void QmlWarnings::watch()
{
    const QtMessageHandler previous = qInstallMessageHandler(record);
    if (previous == record)
        return;
    s_next.store(previous);
    QtMessageHandler none = nullptr;
    s_first.compare_exchange_strong(none, previous);
}

QStringList QmlWarnings::take()
{
    const QMutexLocker lock(&s_mutex);
    return std::exchange(s_recorded, {});
}

void QmlWarnings::setListener(std::function<bool(const QString&)> listener)
{
    const QMutexLocker lock(&s_mutex);
    s_listener = std::move(listener);
}

bool QmlWarnings::isExpected(const QString& message)
{
    const QMutexLocker lock(&s_mutex);
    for (ExpectedQmlWarning* expected : std::as_const(s_expected)) {
        if (message.contains(expected->m_part)) {
            expected->m_seen = true;
            return true;
        }
    }
    return false;
}

ExpectedQmlWarning::ExpectedQmlWarning(QString part)
    : m_part(std::move(part))
{
    const QMutexLocker lock(&s_mutex);
    s_expected.append(this);
}

ExpectedQmlWarning::~ExpectedQmlWarning()
{
    const QMutexLocker lock(&s_mutex);
    s_expected.removeOne(this);
}

int runQuickTest(int argc, char** argv, const char* name, const char* sourceDir, QObject* setup)
{
    QmlWarnings::watch();
    const bool guarded = LoopbackOnlyNetwork::install();
    QuickTestHooks hooks(setup);
    const int failed = quick_test_main_with_setup(argc, argv, name, sourceDir, &hooks);
    const QStringList warnings = QmlWarnings::take();
    const QStringList requests = LoopbackOnlyNetwork::take();
    if (warnings.isEmpty() && requests.isEmpty() && hooks.watching() && guarded)
        return failed;
    if (!hooks.watching())
        std::printf("FAIL!  : %s: the QML warning check did not start\n", name);
    if (!guarded)
        std::printf(
            "FAIL!  : %s: no loopback port for refusing requests outside this machine\n", name);
    if (!warnings.isEmpty()) {
        std::printf("FAIL!  : %s: %lld QML warning(s) in this run, which fails it:\n", name,
            static_cast<long long>(warnings.size()));
        for (const QString& warning : warnings)
            std::printf("    %s\n", qUtf8Printable(warning));
    }
    if (!requests.isEmpty()) {
        std::printf("FAIL!  : %s: %lld request(s) outside this machine in this run, which fails "
                    "it:\n",
            name, static_cast<long long>(requests.size()));
        for (const QString& request : requests)
            std::printf("    %s\n", qUtf8Printable(request));
    }
    std::fflush(stdout);
    return failed != 0 ? failed : 1;
}

} // namespace korvane::test

#include "qml_warnings.moc"
