#include "features/settings/channels/channel_import_page_model.h"

#include "app/chat_providers.h"
#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/service_providers.h"
#include "core/common/error.h"
#include "core/common/project_web_host.h"
#include "data/database/app_database.h"
#include "data/settings/channel_import.h"
#include "data/settings/channel_link_error.h"
#include "features/settings/channels/channel_import_rows_model.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr QStringView channelScanView = u"ChannelScanPage";

} // namespace

QString ChannelImportPageModel::addText() { return u"Добавить каналы"_s; }
QString ChannelImportPageModel::replaceText() { return u"Заменить каналы"_s; }

QString ChannelImportPageModel::addExplanation()
{
    return u"В QR-коде были найдены следующие каналы. Существующие каналы будут сохранены."_s;
}

QString ChannelImportPageModel::replaceExplanation()
{
    return u"Этот QR-код содержит полную конфигурацию. Это заменит ваши существующие каналы и "
           u"настройки радио. Все существующие каналы будут удалены."_s;
}

QString ChannelImportPageModel::defaultChannelTitle() { return u"по умолчанию"_s; }
QString ChannelImportPageModel::savedText() { return u"Каналы сохранены"_s; }
QString ChannelImportPageModel::notAcknowledgedText() { return u"Нода не подтвердила"_s; }

QString ChannelImportPageModel::hintFor(const QString& webHost)
{
    // Without a web host the links are written in the "meshtastic" scheme; the hint shows that.
    const QString start = webHost.isEmpty() ? u"meshtastic://e/"_s : ChannelLink::prefix(webHost);
    return start + u"#…"_s;
}

ChannelImportPageModel::ChannelImportPageModel(QObject* parent)
    : QObject(parent)
    , m_channels(new ChannelImportRowsModel(this))
{
}

ChannelImportPageModel::ChannelImportPageModel(ProviderContainer& container, QObject* parent)
    : ChannelImportPageModel(parent)
{
    attach(container);
}

ChannelImportPageModel::~ChannelImportPageModel() = default;

void ChannelImportPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ChannelImportPageModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_channelsSubscription = container.listen(
        channelsProvider,
        [this](const AsyncValue<QList<MeshChannel>>& channels) {
            m_rows = channels.hasValue() ? channels.value() : QList<MeshChannel>();
            recompute();
        },
        true);
    m_loraSubscription = container.listen(
        configProvider(u"lora"_s),
        [this](const AsyncValue<std::optional<meshtastic::Config>>& config) {
            m_lora.reset();
            if (config.hasValue() && config.value() && config.value()->has_lora())
                m_lora = config.value()->lora();
            recompute();
        },
        true);
    m_canSendSubscription = container.listen(
        canSendProvider,
        [this](const bool& canSend) {
            m_canSend = canSend;
            Q_EMIT changed();
        },
        true);
}

void ChannelImportPageModel::setRouter(AppRouter* router)
{
    if (router == m_router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

void ChannelImportPageModel::setText(const QString& text) { takeText(text); }

void ChannelImportPageModel::takeText(const QString& text)
{
    // Any new text, even the same one pasted again, drops the mode choice.
    const bool differs = text != m_text;
    m_text = text;
    m_choice.reset();
    if (differs)
        Q_EMIT textChanged();
    recompute();
}

QString ChannelImportPageModel::hint() const { return hintFor(projectWebHost()); }

bool ChannelImportPageModel::isAddMode() const
{
    if (isAddOnly())
        return true;
    return m_choice.value_or(false);
}

QString ChannelImportPageModel::explanation() const
{
    if (!m_link)
        return {};
    return isAddMode() ? addExplanation() : replaceExplanation();
}

QString ChannelImportPageModel::slotsText() const
{
    if (!m_plan || m_plan->error)
        return {};
    return QString::number(m_plan->count) + u" of "_s + QString::number(slotCount)
        + u" channel slots will be used"_s;
}

QString ChannelImportPageModel::planError() const
{
    return m_plan && m_plan->error ? *m_plan->error : QString();
}

bool ChannelImportPageModel::canImport() const
{
    return m_plan && !m_plan->error && m_canSend && !m_importing;
}

void ChannelImportPageModel::chooseAdd(bool add)
{
    if (!add && isAddOnly())
        return;
    m_choice = add;
    recompute();
}

void ChannelImportPageModel::paste()
{
    const QString text = Clipboard::text();
    if (text.isEmpty())
        return;
    takeText(text);
}

void ChannelImportPageModel::scan()
{
    AppRouter* router = m_router;
    if (!router && m_container && !m_container->isDisposed())
        router = m_container->read(appRouterProvider).get();
    if (!router)
        return;
    const QPointer<ChannelImportPageModel> self(this);
    router->pushForResult(channelScanView.toString(), {}, PageKind::standard, this,
        [self](const std::optional<QVariant>& result) {
            if (!self || !result || !result->canConvert<QString>())
                return;
            self->takeText(result->toString());
        });
}

void ChannelImportPageModel::recompute()
{
    m_link.reset();
    m_error.clear();
    m_plan.reset();
    if (!m_text.trimmed().isEmpty()) {
        try {
            m_link = ChannelLink::parse(m_text);
        } catch (const ChannelLinkError& error) {
            m_error = error.message();
        }
    }
    QList<ChannelImportRowsModel::Row> rows;
    if (m_link) {
        m_plan = ChannelImport::plan(m_link->set, m_rows, m_lora, isAddMode());
        for (int i = 0; i < m_link->set.settings_size(); ++i) {
            const meshtastic::ChannelSettings& settings = m_link->set.settings(i);
            const QString name = QString::fromStdString(settings.name());
            rows << ChannelImportRowsModel::Row { i, name.isEmpty() ? defaultChannelTitle() : name,
                settings.psk().size() >= 2 };
        }
    }
    m_channels->setRows(rows);
    Q_EMIT changed();
}

void ChannelImportPageModel::requestImport()
{
    if (!canImport())
        return;
    m_pending = m_plan;
    const bool add = isAddMode();
    Q_EMIT confirmRequested(add ? addText() : replaceText(),
        add ? u"Каналы будут добавлены на ноду."_s
            : u"Каналы и настройки LoRa на ноде будут заменены."_s);
}

void ChannelImportPageModel::answerImport(bool yes)
{
    std::optional<ChannelImportPlan> plan = std::exchange(m_pending, std::nullopt);
    if (!yes || !plan || m_importing || !m_container || m_container->isDisposed())
        return;
    importTask(std::move(*plan));
}

QCoro::Task<void> ChannelImportPageModel::importTask(ChannelImportPlan plan)
{
    const QPointer<ChannelImportPageModel> self(this);
    const AdminSettings settings = m_container->read(adminSettingsProvider);
    const std::shared_ptr<AppDatabase> database = m_container->read(databaseProvider);
    m_importing = true;
    Q_EMIT changed();
    bool saved = false;
    std::optional<QString> failure;
    try {
        QCoro::Task<bool> applying = ChannelImport::apply(settings, *database, std::move(plan));
        saved = co_await std::move(applying);
    } catch (...) {
        failure = errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    self->m_importing = false;
    Q_EMIT self->changed();
    if (failure) {
        Toasts::instance()->error(*failure);
        co_return;
    }
    if (!saved) {
        Toasts::instance()->error(notAcknowledgedText());
        co_return;
    }
    Toasts::instance()->success(savedText());
    Q_EMIT self->closed();
    if (self && self->m_router)
        self->m_router->back();
}

} // namespace korvane
