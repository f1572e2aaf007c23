#pragma once

#include "app/app_router.h"
#include "app/provider_subscription.h"
#include "data/database/channels_table.h"
#include "data/settings/channel_import_plan.h"
#include "data/settings/channel_link.h"
#include "features/settings/channels/channel_import_rows_model.h"

#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace korvane {

class ProviderContainer;

// The view model of the import page ("/settings/channels/import"): the link field (typed, pasted
// or scanned), what the link holds, the import mode and the plan, recomputed from the field's
// text, the channel table and the stored LoRa settings on every change; nothing is cached. Every
// new text (typing, paste, scan) drops the user's mode choice: an add-only link is always added,
// any other one replaces unless the user chose to add. Importing asks for confirmation first,
// then writes the plan of that moment and reports the outcome in a toast; on success the page
// closes. An import that fails with an error leaves the page as it was, with the error's text in
// a toast.
//
// Made by QML (the container is found through the engine) or by C++ with a container. UI thread;
// an import or scan that ends after the page has gone changes nothing.
class KORVANE_APP_EXPORT ChannelImportPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The page's router: the scan page is pushed on it and it closes the page after an import.
    Q_PROPERTY(korvane::AppRouter* router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    // The parse message; empty without one.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasLink READ hasLink NOTIFY changed)
    // The link is add-only: replacing is not offered.
    Q_PROPERTY(bool addOnly READ isAddOnly NOTIFY changed)
    Q_PROPERTY(bool addMode READ isAddMode NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(korvane::ChannelImportRowsModel* channels READ channels CONSTANT)
    // "N of 8 channel slots will be used"; empty when the plan has an error.
    Q_PROPERTY(QString slotsText READ slotsText NOTIFY changed)
    // The plan's error; empty without one.
    Q_PROPERTY(QString planError READ planError NOTIFY changed)
    Q_PROPERTY(bool importing READ isImporting NOTIFY changed)
    Q_PROPERTY(bool canImport READ canImport NOTIFY changed)

public:
    static constexpr int slotCount = 8;

    static QString addText();
    static QString replaceText();
    static QString addExplanation();
    static QString replaceExplanation();
    static QString defaultChannelTitle();
    static QString savedText();
    static QString notAcknowledgedText();
    // The field's hint: the start of a channel link up to "#", and an ellipsis.
    static QString hintFor(const QString& webHost);

    explicit ChannelImportPageModel(QObject* parent = nullptr);
    explicit ChannelImportPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~ChannelImportPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    AppRouter* router() const { return m_router; }
    void setRouter(AppRouter* router);
    QString text() const { return m_text; }
    // Takes a typed text; the mode choice is dropped.
    void setText(const QString& text);
    QString hint() const;
    QString error() const { return m_error; }
    bool hasLink() const { return m_link.has_value(); }
    bool isAddOnly() const { return m_link && m_link->add; }
    bool isAddMode() const;
    QString explanation() const;
    ChannelImportRowsModel* channels() const { return m_channels; }
    QString slotsText() const;
    QString planError() const;
    bool isImporting() const { return m_importing; }
    bool canImport() const;
    const std::optional<ChannelImportPlan>& plan() const { return m_plan; }

    // The user chose a mode: add (true) or replace (false); replacing an add-only link is not
    // possible.
    Q_INVOKABLE void chooseAdd(bool add);
    // Takes the clipboard's text, when it holds any.
    Q_INVOKABLE void paste();
    // Opens the scan page; the text it returns goes into the field.
    Q_INVOKABLE void scan();
    // Asks to import what is shown: keeps the plan and mode and asks for confirmation
    // (confirmRequested); nothing while importing is not possible.
    Q_INVOKABLE void requestImport();
    // The confirmation's answer: on yes the kept plan is written.
    Q_INVOKABLE void answerImport(bool yes);

Q_SIGNALS:
    void routerChanged();
    void textChanged();
    void changed();
    // The view asks: `title` and `text` of the dialog, "Подтверждение" as its action.
    void confirmRequested(const QString& title, const QString& text);
    // The import was saved and the page closes.
    void closed();

private:
    void attach(ProviderContainer& container);
    void takeText(const QString& text);
    void recompute();
    QCoro::Task<void> importTask(ChannelImportPlan plan);

    QPointer<ProviderContainer> m_container;
    QPointer<AppRouter> m_router;
    ChannelImportRowsModel* m_channels = nullptr;
    QString m_text;
    std::optional<bool> m_choice;
    std::optional<ChannelLink> m_link;
    QString m_error;
    std::optional<ChannelImportPlan> m_plan;
    std::optional<ChannelImportPlan> m_pending;
    QList<MeshChannel> m_rows;
    std::optional<meshtastic::Config_LoRaConfig> m_lora;
    bool m_canSend = false;
    bool m_importing = false;
    ProviderSubscription m_channelsSubscription;
    ProviderSubscription m_loraSubscription;
    ProviderSubscription m_canSendSubscription;
};

} // namespace korvane
