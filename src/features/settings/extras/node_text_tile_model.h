#pragma once

#include "app/provider_subscription.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace korvane {

class NodeText;
class ProviderContainer;

// The view model of the panel that edits one free text the radio keeps outside its module
// configuration (NodeTextTileModel { textKey: "ringtone" } or "cannedMessages"). Once it has its
// container and a known key it asks the radio for the text, once (a failed request is not
// reported), and follows the stored copy: a stored text that differs from the last one received
// replaces the field's text, also over what the user typed. The save button writes the field's
// text through its own save, not the section's, and reports the outcome in a toast.
//
// Made by QML (the container is found through the engine) or by C++ with a container. UI thread;
// a save that completes after the panel has gone shows nothing.
class KORVANE_APP_EXPORT NodeTextTileModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString textKey READ textKey WRITE setTextKey NOTIFY textKeyChanged)
    Q_PROPERTY(bool known READ isKnown NOTIFY textKeyChanged)
    Q_PROPERTY(QString label READ label NOTIFY textKeyChanged)
    Q_PROPERTY(QString help READ help NOTIFY textKeyChanged)
    // The field's text; the view writes what the user types.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The length as the limit counts it, "/" and the limit.
    Q_PROPERTY(QString counter READ counter NOTIFY textChanged)
    // The length check's error; empty when the text fits.
    Q_PROPERTY(QString error READ error NOTIFY textChanged)
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)

public:
    static QString savedText();
    static QString notAcknowledgedText();
    static QString errorPrefix();

    explicit NodeTextTileModel(QObject* parent = nullptr);
    NodeTextTileModel(
        ProviderContainer& container, const QString& textKey, QObject* parent = nullptr);
    ~NodeTextTileModel() override;

    void classBegin() override { }
    void componentComplete() override;

    QString textKey() const { return m_textKey; }
    void setTextKey(const QString& textKey);
    bool isKnown() const { return m_nodeText != nullptr; }
    QString label() const;
    QString help() const;
    QString text() const { return m_text; }
    void setText(const QString& text);
    QString counter() const;
    QString error() const;
    bool isSaving() const { return m_saving; }
    bool canSave() const;
    // The last text received from storage; none before the first.
    const std::optional<QString>& received() const { return m_received; }

    // Writes the field's text to the radio; nothing while it cannot be saved.
    Q_INVOKABLE void save();

Q_SIGNALS:
    void textKeyChanged();
    void textChanged();
    // A stored text replaced the field's text: the view shows the new one.
    void textReplaced();
    void savingChanged();
    void canSaveChanged();

private:
    void attach(ProviderContainer& container);
    void subscribe();
    void onStored(const std::optional<QString>& stored);
    void setSaving(bool saving);
    void noteCanSave();
    QCoro::Task<void> saveTask();

    QPointer<ProviderContainer> m_container;
    QString m_textKey;
    const NodeText* m_nodeText = nullptr;
    QString m_text;
    std::optional<QString> m_received;
    bool m_saving = false;
    bool m_fetched = false;
    bool m_lastCanSave = false;
    ProviderSubscription m_storedSubscription;
};

} // namespace korvane
