#pragma once

#include "app/provider_subscription.h"
#include "data/database/channels_table.h"
#include "features/settings/channels/channel_share_rows_model.h"

#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

class ProviderContainer;

// The view model of the share page ("/settings/channels/share"): a check box per active channel
// and the replace switch make a channel link, shown as a QR code and as text to copy. The
// selection is made once, from the active channels of the first channel list that arrives (all
// ticked); channels that appear later are not added, and ticked slots that are no longer active
// are left out of the link. With the switch on the link carries the LoRa settings and replaces the
// receiver's channels; off, it is the add-only form. No channel ticked: no link.
//
// Made by QML (the container is found through the engine) or by C++ with a container. UI thread.
class KORVANE_APP_EXPORT ChannelSharePageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(korvane::ChannelShareRowsModel* channels READ channels CONSTANT)
    Q_PROPERTY(bool replace READ replace WRITE setReplace NOTIFY replaceChanged)
    Q_PROPERTY(QString replaceSubtitle READ replaceSubtitle NOTIFY replaceChanged)
    // Empty while no channel is ticked.
    Q_PROPERTY(QString link READ link NOTIFY linkChanged)

public:
    static QString replaceOnText();
    static QString replaceOffText();
    static QString copiedText();

    explicit ChannelSharePageModel(QObject* parent = nullptr);
    explicit ChannelSharePageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~ChannelSharePageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    ChannelShareRowsModel* channels() const { return m_channels; }
    bool replace() const { return m_replace; }
    void setReplace(bool replace);
    QString replaceSubtitle() const;
    QString link() const { return m_link; }
    // The ticked slot indexes.
    const QSet<qint64>& selection() const { return m_selection; }

    // Ticks or unticks the channel in slot `index`.
    Q_INVOKABLE void toggle(qint64 index);
    // Puts the link on the clipboard and says so in a toast.
    Q_INVOKABLE void copy();

Q_SIGNALS:
    void replaceChanged();
    void linkChanged();

private:
    void attach(ProviderContainer& container);
    void rebuild();

    QPointer<ProviderContainer> m_container;
    ChannelShareRowsModel* m_channels = nullptr;
    QList<MeshChannel> m_rows;
    bool m_rowsKnown = false;
    QString m_presetName;
    std::optional<meshtastic::Config_LoRaConfig> m_lora;
    QSet<qint64> m_selection;
    bool m_selectionMade = false;
    bool m_replace = true;
    QString m_link;
    ProviderSubscription m_channelsSubscription;
    ProviderSubscription m_presetSubscription;
    ProviderSubscription m_loraSubscription;
};

} // namespace korvane
