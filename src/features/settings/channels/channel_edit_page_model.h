#pragma once

#include "app/provider_subscription.h"
#include "data/database/channels_table.h"

#include "korvane_app_export.h"

#include "meshtastic/channel.pb.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

class ProviderContainer;
class SettingsForm;

// The view model of the editor of one channel slot (ChannelEditPageModel { channelIndex: 3;
// isNew: true }). It waits for the stored channel table and then makes its form once: for a
// stored slot over that row's settings and role, for a new slot (no row, or isNew) over fresh
// values with a random 16-byte key whose role goes from none to secondary at once, so that the
// form is unsaved from the start. Later changes of the table never touch the form, so edits
// survive them. It follows the link state (the form takes no input and the key cannot be
// regenerated while the radio is not ready) and, after every change of the form, the reserved
// name warning and the key button. A save writes the slot through the admin writer; its outcome
// shows in the form and arrives as saveFinished().
//
// Everything keyed by the slot (the form, the settings it edits) is dropped and made again when
// the slot index or the new flag change; an index outside 0..7 makes no form. Made by QML (the
// container is found through the engine when the component is complete) or by C++ with a
// container. Lives on the UI thread; a save that completes after the page has gone touches
// nothing.
class KORVANE_APP_EXPORT ChannelEditPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The slot, 0..7; -1 until the route sets it.
    Q_PROPERTY(int channelIndex READ channelIndex WRITE setChannelIndex NOTIFY slotChanged)
    Q_PROPERTY(bool isNew READ isNew WRITE setNew NOTIFY slotChanged)
    // "Канал " and the index.
    Q_PROPERTY(QString title READ title NOTIFY slotChanged)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    // No form yet: the channel table has not been read.
    Q_PROPERTY(bool loading READ isLoading NOTIFY formChanged)
    Q_PROPERTY(korvane::SettingsForm* form READ form NOTIFY formChanged)
    // The radio session is not ready: the form view takes no input.
    Q_PROPERTY(bool inputBlocked READ isInputBlocked NOTIFY canSendChanged)
    // The warning for a reserved module channel name; empty for other names.
    Q_PROPERTY(QString reservedNote READ reservedNote NOTIFY valuesChanged)
    // The key has a size of its own (above 0): "Generate channel key" is shown.
    Q_PROPERTY(bool showsKeyButton READ showsKeyButton NOTIFY valuesChanged)
    // Not saving and the radio can send.
    Q_PROPERTY(bool keyButtonEnabled READ isKeyButtonEnabled NOTIFY valuesChanged)

public:
    static QString titleOf(qint64 index);

    explicit ChannelEditPageModel(QObject* parent = nullptr);
    ChannelEditPageModel(
        ProviderContainer& container, int channelIndex, bool isNew, QObject* parent = nullptr);
    ~ChannelEditPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    int channelIndex() const { return m_index; }
    void setChannelIndex(int index);
    bool isNew() const { return m_new; }
    void setNew(bool isNew);
    QString title() const;
    QString confirmText() const;
    bool isLoading() const { return !m_form; }
    SettingsForm* form() const { return m_form; }
    bool isInputBlocked() const { return !m_canSend; }
    QString reservedNote() const;
    bool showsKeyButton() const;
    bool isKeyButtonEnabled() const;
    // The settings the form edits on top of: the stored slot's, or empty ones for a new slot.
    const meshtastic::ChannelSettings& baseSettings() const { return m_base; }

    // Replaces the key with a new random one of the chosen size.
    Q_INVOKABLE void generateKey();
    // Writes the slot (after the user confirmed): nothing while there is no form or it cannot be
    // saved. The outcome arrives as saveFinished() and in the form.
    Q_INVOKABLE void save();

Q_SIGNALS:
    void slotChanged();
    void formChanged();
    void canSendChanged();
    void valuesChanged();
    void saveFinished(bool saved);

private:
    void attach(ProviderContainer& container);
    void dropForm();
    void makeForm();

    QPointer<ProviderContainer> m_container;
    int m_index = -1;
    bool m_new = false;
    std::optional<QList<MeshChannel>> m_channels;
    bool m_canSend = false;
    meshtastic::ChannelSettings m_base;
    QPointer<SettingsForm> m_form;
    ProviderSubscription m_channelsSubscription;
    ProviderSubscription m_canSendSubscription;
};

} // namespace korvane
