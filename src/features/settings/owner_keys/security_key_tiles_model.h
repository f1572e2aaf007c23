#pragma once

#include "korvane_app_export.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace korvane {

class SettingsForm;

// The view model of the security section's key card: the public key derived from the form's
// "privateKey" (the key being edited, saved or not) and the regeneration of that private key.
// The derivation starts again after every change of the key; a result that arrives after a
// newer key was typed in is dropped, so the row never shows the public key of an older key.
// Regenerating only sets the form's value; the section's own save writes it to the radio.
//
// Holds no key of its own beyond the public key shown; the private key is read from the form and
// never logged. Lives on the UI thread; does not own the form.
class KORVANE_APP_EXPORT SecurityKeyTilesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(korvane::SettingsForm* form READ form WRITE setForm NOTIFY formChanged)
    // The public key as Base64; empty without a valid private key and until it is derived.
    Q_PROPERTY(QString publicKey READ publicKey NOTIFY publicKeyChanged)
    // The text the key line shows: the key, or "—" without one.
    Q_PROPERTY(QString publicKeyText READ publicKeyText NOTIFY publicKeyChanged)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY publicKeyChanged)
    // The regenerate row reacts: there is a form and it is not saving.
    Q_PROPERTY(bool canRegenerate READ canRegenerate NOTIFY canRegenerateChanged)

public:
    static QString copiedText();
    static QString explanationText();

    explicit SecurityKeyTilesModel(QObject* parent = nullptr);
    ~SecurityKeyTilesModel() override;

    SettingsForm* form() const { return m_form; }
    void setForm(SettingsForm* form);
    QString publicKey() const { return m_publicKey; }
    QString publicKeyText() const;
    bool canCopy() const { return !m_publicKey.isEmpty(); }
    bool canRegenerate() const;

    // Puts the public key on the clipboard and shows "Скопировано"; nothing without a key.
    Q_INVOKABLE void copy();
    // After the user confirmed: a fresh private key into the form's "privateKey". Nothing while
    // the form saves; a failing random source shows its error and leaves the key.
    Q_INVOKABLE void regenerate();

Q_SIGNALS:
    void formChanged();
    void publicKeyChanged();
    void canRegenerateChanged();

private:
    void onFormChanged();
    QCoro::Task<void> derive(QString privateKey, quint64 generation);
    void setPublicKey(const QString& key);

    QPointer<SettingsForm> m_form;
    QMetaObject::Connection m_formConnection;
    // The key text the current derivation belongs to.
    QString m_keyText;
    quint64 m_generation = 0;
    QString m_publicKey;
    bool m_canRegenerate = false;
};

} // namespace korvane
