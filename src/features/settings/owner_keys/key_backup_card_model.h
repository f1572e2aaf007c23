#pragma once

#include "app/provider_subscription.h"
#include "data/settings/key_backup.h"

#include "korvane_app_export.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

class ProviderContainer;
class SettingsForm;

// The view model of the security section's key backup card: copies of the node's key pair kept
// in the secure store of this computer and in key files, brought back into the security form's
// "privateKey", and removed from the store. Nothing here writes to the radio: a restored key
// only changes the form, which the section's save bar then saves.
//
// The rows react while the radio session knows its own number and the form is not saving; store
// and save-to-file also need a valid key in the form. Every outcome is an info toast. When an
// action needs a choice between backups it opens the pick list (`picking`, `pickPrompt`,
// `pickOptions`) and waits for choose(); any other close of the list is choose(-1). Files are
// read and written on a worker thread. After every wait an action checks that the card (and the
// form) are still there before it touches the form or shows a toast.
//
// Private keys go only into the secure store, the file the user picked and the form; they are
// never logged. Made by QML (the container is found through the engine) or by C++ with a
// container. UI thread.
class KORVANE_APP_EXPORT KeyBackupCardModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(korvane::SettingsForm* form READ form WRITE setForm NOTIFY formChanged)
    // An own node number is known and the form is not saving.
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY stateChanged)
    // The form's private key decodes to 32 bytes.
    Q_PROPERTY(bool keyValid READ isKeyValid NOTIFY stateChanged)
    Q_PROPERTY(bool picking READ isPicking NOTIFY pickChanged)
    Q_PROPERTY(QString pickPrompt READ pickPrompt NOTIFY pickChanged)
    // One line per backup offered, in the order offered.
    Q_PROPERTY(QStringList pickOptions READ pickOptions NOTIFY pickChanged)

public:
    static QString title();
    static QString storedText();
    static QString storeFailedPrefix();
    static QString restoreFailedText();
    static QString noBackupText();
    static QString restoredText();
    static QString savedToFileText();
    static QString loadDialogTitle();
    static QString readFailedPrefix();
    static QString deletedText();
    static QString deleteFailedPrefix();
    static QString restorePrompt();
    static QString fileKeyPrompt();
    static QString deletePrompt();
    // "Ключ " + the backup's label + " подставлен — сохраните настройки. …".
    static QString foreignKeyText(const KeyBackup& backup);
    // The backup's label, ", резервное копирование " and its local day as "Mon, Jan 5" (English
    // whatever the locale).
    static QString optionText(const KeyBackup& backup);

    explicit KeyBackupCardModel(QObject* parent = nullptr);
    explicit KeyBackupCardModel(ProviderContainer& container, QObject* parent = nullptr);
    ~KeyBackupCardModel() override;

    void classBegin() override { }
    void componentComplete() override;

    SettingsForm* form() const { return m_form; }
    void setForm(SettingsForm* form);
    bool isEnabled() const;
    bool isKeyValid() const;
    bool isPicking() const { return m_pickPromise != nullptr; }
    QString pickPrompt() const { return m_pickPrompt; }
    QStringList pickOptions() const { return m_pickOptions; }

    // The five rows' actions; each does nothing while its row does not react.
    Q_INVOKABLE void store();
    Q_INVOKABLE void restore();
    Q_INVOKABLE void saveToFile();
    Q_INVOKABLE void loadFromFile();
    Q_INVOKABLE void remove();
    // The pick list closed with option `index`; -1 (or any index not offered) picks none.
    Q_INVOKABLE void choose(int index);

Q_SIGNALS:
    void formChanged();
    void stateChanged();
    void pickChanged();
    // An action ended (after its toast, or silently); for tests and views that wait on one.
    void actionFinished();

private:
    void attach(ProviderContainer& container);
    std::optional<QString> ownLongName() const;
    QString keyText() const;
    void toast(const QString& text);
    void setFormKey(const QString& privateKey);

    QCoro::Task<void> storeTask();
    QCoro::Task<void> restoreTask();
    QCoro::Task<void> saveToFileTask();
    QCoro::Task<void> loadFromFileTask();
    QCoro::Task<void> removeTask();
    // Offers `backups` under `prompt`; none when the list closed without a pick or the card went.
    QCoro::Task<std::optional<KeyBackup>> pick(QString prompt, QList<KeyBackup> backups);

    QPointer<ProviderContainer> m_container;
    QPointer<SettingsForm> m_form;
    QMetaObject::Connection m_formConnection;
    std::optional<quint32> m_ownNum;
    ProviderSubscription m_ownNumSubscription;

    std::shared_ptr<QPromise<int>> m_pickPromise;
    QString m_pickPrompt;
    QStringList m_pickOptions;
};

} // namespace korvane
