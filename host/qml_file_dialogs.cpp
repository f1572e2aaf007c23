#include "host/qml_file_dialogs.h"

#include "core/platform/platform_error.h"
#include "core/transport/pending_wait.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString noWindowText = u"Окно выбора файла недоступно"_s;

    // Values of FileDialog.fileMode.
    constexpr int openFileMode = 0;
    constexpr int saveFileMode = 2;

} // namespace

QmlFileDialogs::QmlFileDialogs(QObject* parent)
    : FileDialogs(parent)
{
    setUnavailable(noWindowText);
}

QmlFileDialogs::~QmlFileDialogs()
{
    if (m_answer)
        m_answer->settle(false);
}

void QmlFileDialogs::onAccepted()
{
    if (m_answer)
        m_answer->settle(true);
}

void QmlFileDialogs::onRejected()
{
    if (m_answer)
        m_answer->settle(false);
}

void QmlFileDialogs::attach(QQuickWindow* window)
{
    m_window = window;
    if (window && qmlEngine(window))
        setAvailable();
    else
        setUnavailable(noWindowText);
}

QCoro::Task<std::optional<QString>> QmlFileDialogs::openFile(FileDialogRequest request)
{
    return run(std::move(request), false);
}

QCoro::Task<std::optional<QString>> QmlFileDialogs::saveFile(FileDialogRequest request)
{
    return run(std::move(request), true);
}

QCoro::Task<std::optional<QString>> QmlFileDialogs::run(FileDialogRequest request, bool save)
{
    QQmlEngine* engine = m_window ? qmlEngine(m_window) : nullptr;
    if (!engine)
        throw PlatformError(noWindowText);
    if (m_dialog)
        throw PlatformError(u"Окно выбора файла уже открыто"_s);

    QQmlComponent component(engine);
    component.setData("import QtQuick.Dialogs\nFileDialog {}\n", QUrl());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QUrl folder = QUrl::fromLocalFile(documents);
    QVariantMap properties {
        { u"title"_s, request.title },
        { u"fileMode"_s, save ? saveFileMode : openFileMode },
        { u"parentWindow"_s, QVariant::fromValue<QWindow*>(m_window.data()) },
        { u"currentFolder"_s, folder },
    };
    if (!request.nameFilters.isEmpty())
        properties.insert(u"nameFilters"_s, request.nameFilters);
    if (save && !request.suggestedName.isEmpty()) {
        // Suggested names carry node names; a separator in one must not point elsewhere.
        QString name = request.suggestedName;
        name.replace(u'/', u'_');
        properties.insert(u"selectedFile"_s, QUrl::fromLocalFile(QDir(documents).filePath(name)));
    }
    QPointer<QObject> dialog = component.createWithInitialProperties(properties);
    if (!dialog) {
        setUnavailable(noWindowText);
        throw PlatformError(noWindowText);
    }
    dialog->setParent(this);
    m_dialog = dialog;

    PendingWait<bool> answer;
    m_answer = &answer;
    // The dialog type is known only to QML, so its signals are connected by name.
    connect(dialog, SIGNAL(accepted()), this, SLOT(onAccepted()));
    connect(dialog, SIGNAL(rejected()), this, SLOT(onRejected()));
    QMetaObject::invokeMethod(dialog, "open");
    if (!dialog->property("visible").toBool()) {
        // Qt could show neither a native dialog nor its own (a QML module missing): say so now
        // rather than wait for an answer that cannot come.
        m_answer = nullptr;
        m_dialog = nullptr;
        dialog->deleteLater();
        setUnavailable(noWindowText);
        throw PlatformError(noWindowText);
    }
    const bool accepted = co_await answer;

    // The service may be gone by now (then so is its child, the dialog); touch it only through
    // the guarded pointer.
    std::optional<QString> path;
    if (dialog) {
        m_answer = nullptr;
        m_dialog = nullptr;
        if (accepted) {
            const QString file = dialog->property("selectedFile").toUrl().toLocalFile();
            if (!file.isEmpty())
                path = file;
        }
        dialog->deleteLater();
    }
    co_return path;
}

} // namespace korvane
