#pragma once

// QML warnings fail the tests: a message handler sees every message of the process, records the
// ones that come from QML (bindings, scripts, the engine and the Qt Quick types) and hands every
// message on unchanged to the handler below it. Quick Test runs start through runQuickTest (or
// KORVANE_QUICK_TEST_MAIN), which fails the run when any came; the GoogleTest main fails the
// running test.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QObject;

namespace korvane::test {

// Whether a message is a QML warning that fails a test: a warning or worse that a .qml or .js
// file, QML's script console, the QML or Qt Quick categories or the QML engine itself gave, and
// that is not on the short allow-list of Qt's own.
bool isQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message);

// For a child process (the host executable) that prints its messages: given as its
// QT_MESSAGE_PATTERN, it puts the type, category and file in front of each warning and worse
// ("<W|qml|file>"), so that qmlWarningsIn() can tell the QML ones apart in what it printed.
QString markedMessagePattern();
// The lines of `output`, printed with markedMessagePattern(), that carry a QML warning as
// isQmlWarning() decides.
QStringList qmlWarningsIn(const QByteArray& output);

class QmlWarnings {
public:
    // Puts the recording handler on top of the current one; called again once a test logger
    // has installed its own handler, it goes on top of that one too.
    static void watch();
    // Takes the recorded warnings, oldest first.
    static QStringList take();
    // Called with each QML warning as it comes, on the thread that gave it; when it returns
    // true, the warning is dealt with and not recorded.
    static void setListener(std::function<bool(const QString&)> listener);
    // Whether a living ExpectedQmlWarning takes `message` (which marks it seen).
    static bool isExpected(const QString& message);
};

// While it lives, QML warnings that contain `part` are expected and fail nothing: for a test
// that makes QML warn on purpose, to see how the application reports it. seen() tells whether
// one came.
class ExpectedQmlWarning {
public:
    explicit ExpectedQmlWarning(QString part);
    ~ExpectedQmlWarning();
    ExpectedQmlWarning(const ExpectedQmlWarning&) = delete;
    ExpectedQmlWarning& operator=(const ExpectedQmlWarning&) = delete;

    bool seen() const { return m_seen; }

private:
    friend class QmlWarnings;
    QString m_part;
    bool m_seen = false;
};

// Runs the Qt Quick Test files of `sourceDir` as QUICK_TEST_MAIN_WITH_SETUP does, with `setup`
// (may be null) getting the same calls, and fails the run when QML warned or a request went to a
// host outside this machine (LoopbackOnlyNetwork): they are listed at the end of the output and
// the exit code is not 0.
int runQuickTest(int argc, char** argv, const char* name, const char* sourceDir, QObject* setup);

} // namespace korvane::test

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_QUICK_TEST_SANITIZER_OPTIONS                                                       \
    extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()          \
    {                                                                                              \
        return "fast_unwind_on_malloc=0";                                                          \
    }
#else
#define KORVANE_QUICK_TEST_SANITIZER_OPTIONS
#endif

// QUICK_TEST_MAIN_WITH_SETUP that fails the run on QML warnings. In sanitizer builds its leaks
// are recorded with full allocation stacks (Qt is built without frame pointers), which the
// suppressions of Qt Quick's own textures in scripts/sanitize.supp need; ASAN_OPTIONS still
// overrides this.
#define KORVANE_QUICK_TEST_MAIN(name, SetupClass)                                                  \
    KORVANE_QUICK_TEST_SANITIZER_OPTIONS                                                           \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        SetupClass setup;                                                                          \
        return korvane::test::runQuickTest(argc, argv, #name, QUICK_TEST_SOURCE_DIR, &setup);      \
    }
