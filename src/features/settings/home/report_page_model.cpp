#include "features/settings/home/report_page_model.h"

#include "app/app_router.h"
#include "app/provider_container.h"
#include "app/report_flow.h"
#include "core/common/number_text.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // A paste of `pasted` over [start, end) of `text`, of which only as much goes in as leaves
    // the whole within `max` (a surrogate pair whole or not at all).
    QVariantMap reportPasteInto(
        const QString& text, int start, int end, const QString& pasted, qsizetype max)
    {
        const qsizetype from = std::clamp<qsizetype>(start, 0, text.size());
        const qsizetype to = std::clamp<qsizetype>(end, from, text.size());
        qsizetype room = std::clamp<qsizetype>(max - (text.size() - (to - from)), 0, pasted.size());
        if (room > 0 && room < pasted.size() && pasted[room - 1].isHighSurrogate()
            && pasted[room].isLowSurrogate())
            --room;
        const QString result = text.left(from) + pasted.left(room) + text.mid(to);
        return { { u"text"_s, result }, { u"cursor"_s, int(from + room) } };
    }

    QString reportCounter(const QString& text, qsizetype max)
    {
        return QString::number(text.size()) + u'/' + QString::number(max);
    }

} // namespace

ReportPageModel::ReportPageModel(QObject* parent)
    : QObject(parent)
{
}

ReportPageModel::ReportPageModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

ReportPageModel::~ReportPageModel() = default;

void ReportPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ReportPageModel::attach(ProviderContainer& container)
{
    if (container.isDisposed())
        return;
    m_container = &container;
    // The flow lives while this page listens: leaving the page drops it, and the next visit gets
    // a new one that collects again. The drop waits for the event loop, and a page that replaces
    // its predecessor at once (the journal's report action) would find the old flow, perhaps
    // sent, still there: a visit never takes over a flow that already exists.
    if (container.isBuilt(reportFlowProvider))
        container.invalidate(reportFlowProvider);
    m_flowSubscription = container.listen(
        reportFlowProvider,
        [this](const std::shared_ptr<ReportFlow>& flow) {
            m_flow = flow;
            Q_EMIT changed();
        },
        true);
}

QString ReportPageModel::logSummaryText(qsizetype lines, qsizetype characters)
{
    const double kilobytes = roundHalfAwayFromZero(double(characters) / 1024.0, 0);
    return QString::number(lines) + u" строк, "_s + QString::number(qint64(kilobytes)) + u" КБ"_s;
}

QVariantMap ReportPageModel::limitEdit(const QString& text, int cursor, qsizetype max)
{
    const qsizetype excess = text.size() - max;
    qsizetype end = std::clamp<qsizetype>(cursor, 0, text.size());
    if (excess <= 0)
        return { { u"text"_s, text }, { u"cursor"_s, int(end) } };
    // What the edit brought stands before the cursor; a cursor too near the start to hold it
    // all means the text came otherwise, and its end goes.
    if (end < excess)
        end = text.size();
    if (end < text.size() && end > 0 && text[end - 1].isHighSurrogate()
        && text[end].isLowSurrogate())
        ++end;
    qsizetype start = end - excess;
    if (start > 0 && text[start - 1].isHighSurrogate() && text[start].isLowSurrogate())
        --start;
    const QString result = text.left(start) + text.mid(end);
    return { { u"text"_s, result }, { u"cursor"_s, int(start) } };
}

QString ReportPageModel::stage() const
{
    if (!m_flow)
        return {};
    switch (m_flow->stage()) {
    case ReportStage::collecting:
        return u"collecting"_s;
    case ReportStage::ready:
        return u"ready"_s;
    case ReportStage::sending:
        return u"sending"_s;
    case ReportStage::sent:
        return u"sent"_s;
    case ReportStage::failed:
        return u"failed"_s;
    }
    return {};
}

bool ReportPageModel::isSent() const { return m_flow && m_flow->stage() == ReportStage::sent; }

QString ReportPageModel::title() const
{
    return isSent() ? u"Отчёт отправлен"_s : u"Отправить отчёт"_s;
}

bool ReportPageModel::isCollected() const { return m_flow && m_flow->report().has_value(); }

QString ReportPageModel::preview() const
{
    return isCollected() ? m_flow->report()->describe() : QString();
}

QString ReportPageModel::logSummary() const
{
    if (!isCollected())
        return {};
    const DiagnosticReport& report = *m_flow->report();
    return logSummaryText(report.logLines(), report.log().size());
}

QString ReportPageModel::errorText() const
{
    return m_flow && m_flow->error() ? u"Ошибка: "_s + *m_flow->error() : QString();
}

bool ReportPageModel::hasUploader() const { return !m_flow || m_flow->hasUploader(); }

bool ReportPageModel::canSend() const { return m_flow && m_flow->canSend(); }

bool ReportPageModel::isSending() const
{
    return m_flow && m_flow->stage() == ReportStage::sending;
}

QString ReportPageModel::sentId() const
{
    return m_flow && m_flow->sentId() ? *m_flow->sentId() : QString();
}

QString ReportPageModel::commentCounter() const
{
    return reportCounter(m_comment, maxCommentLength);
}

QString ReportPageModel::contactCounter() const
{
    return reportCounter(m_contact, maxContactLength);
}

QVariantMap ReportPageModel::editComment(const QString& text, int cursor)
{
    QVariantMap kept = limitEdit(text, cursor, maxCommentLength);
    const QString shown = kept.value(u"text"_s).toString();
    if (shown != m_comment) {
        m_comment = shown;
        Q_EMIT commentChanged();
    }
    return kept;
}

QVariantMap ReportPageModel::editContact(const QString& text, int cursor)
{
    QVariantMap kept = limitEdit(text, cursor, maxContactLength);
    const QString shown = kept.value(u"text"_s).toString();
    if (shown != m_contact) {
        m_contact = shown;
        Q_EMIT contactChanged();
    }
    return kept;
}

QVariantMap ReportPageModel::pasteComment(
    const QString& text, int start, int end, const QString& pasted)
{
    const QVariantMap result = reportPasteInto(text, start, end, pasted, maxCommentLength);
    return editComment(result.value(u"text"_s).toString(), result.value(u"cursor"_s).toInt());
}

QVariantMap ReportPageModel::pasteContact(
    const QString& text, int start, int end, const QString& pasted)
{
    const QVariantMap result = reportPasteInto(text, start, end, pasted, maxContactLength);
    return editContact(result.value(u"text"_s).toString(), result.value(u"cursor"_s).toInt());
}

void ReportPageModel::send()
{
    if (!canSend())
        return;
    // Not awaited: the flow tells its progress through its stage.
    auto sending = m_flow->send(m_comment, m_contact);
}

void ReportPageModel::copyId()
{
    const QString id = sentId();
    if (id.isEmpty())
        return;
    Clipboard::setText(id);
    Toasts::instance()->success(u"Номер скопирован"_s);
}

void ReportPageModel::openLog(AppRouter* router)
{
    if (!router || !isCollected())
        return;
    router->pushForResult(logViewName.toString(), { { u"log"_s, m_flow->report()->log() } },
        PageKind::standard, this, [](const std::optional<QVariant>&) {});
}

} // namespace korvane
