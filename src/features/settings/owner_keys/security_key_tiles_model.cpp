#include "features/settings/owner_keys/security_key_tiles_model.h"

#include "core/common/error.h"
#include "data/settings/security_key.h"
#include "data/settings/settings_form.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString securityTilesKeyField = u"privateKey"_s;

} // namespace

QString SecurityKeyTilesModel::copiedText() { return u"Скопировано"_s; }

QString SecurityKeyTilesModel::explanationText()
{
    return u"Generated from your private key and sent out to other nodes on the mesh to allow "
           u"them to compute a shared secret key"_s;
}

SecurityKeyTilesModel::SecurityKeyTilesModel(QObject* parent)
    : QObject(parent)
{
}

SecurityKeyTilesModel::~SecurityKeyTilesModel() = default;

void SecurityKeyTilesModel::setForm(SettingsForm* form)
{
    if (form == m_form)
        return;
    disconnect(m_formConnection);
    m_form = form;
    if (form)
        m_formConnection
            = connect(form, &SettingsForm::changed, this, &SecurityKeyTilesModel::onFormChanged);
    Q_EMIT formChanged();
    onFormChanged();
}

QString SecurityKeyTilesModel::publicKeyText() const
{
    return m_publicKey.isEmpty() ? u"—"_s : m_publicKey;
}

bool SecurityKeyTilesModel::canRegenerate() const { return m_form && !m_form->isSaving(); }

void SecurityKeyTilesModel::onFormChanged()
{
    const bool regenerate = canRegenerate();
    if (regenerate != m_canRegenerate) {
        m_canRegenerate = regenerate;
        Q_EMIT canRegenerateChanged();
    }
    const QString keyText = m_form ? m_form->value(securityTilesKeyField).toString() : QString();
    if (m_generation > 0 && keyText == m_keyText)
        return;
    m_keyText = keyText;
    const quint64 generation = ++m_generation;
    if (!SecurityKey::decode(keyText)) {
        setPublicKey(QString());
        return;
    }
    derive(keyText, generation);
}

QCoro::Task<void> SecurityKeyTilesModel::derive(QString privateKey, quint64 generation)
{
    const QPointer<SecurityKeyTilesModel> self(this);
    const std::optional<QByteArray> bytes = SecurityKey::decode(privateKey);
    std::optional<QByteArray> derived;
    if (bytes) {
        QCoro::Task<std::optional<QByteArray>> deriving = SecurityKey::publicFor(*bytes);
        derived = co_await std::move(deriving);
    }
    // A newer key came in meanwhile: its own derivation decides what shows.
    if (!self || generation != m_generation)
        co_return;
    setPublicKey(derived ? SecurityKey::encode(*derived) : QString());
}

void SecurityKeyTilesModel::setPublicKey(const QString& key)
{
    if (key == m_publicKey)
        return;
    m_publicKey = key;
    Q_EMIT publicKeyChanged();
}

void SecurityKeyTilesModel::copy()
{
    if (m_publicKey.isEmpty())
        return;
    Clipboard::setText(m_publicKey);
    if (Toasts* toasts = Toasts::instance())
        toasts->success(copiedText());
}

void SecurityKeyTilesModel::regenerate()
{
    if (!canRegenerate())
        return;
    try {
        m_form->set(securityTilesKeyField, SecurityKey::encode(SecurityKey::generatePrivate()));
    } catch (...) {
        if (Toasts* toasts = Toasts::instance())
            toasts->error(errorMessage(std::current_exception()));
    }
}

} // namespace korvane
