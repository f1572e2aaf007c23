#include "features/settings/admin/device_profile_review_model.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr ProfileSection reviewSectionOrder[] = {
        ProfileSection::owner,
        ProfileSection::device,
        ProfileSection::modules,
        ProfileSection::personalization,
        ProfileSection::fixedPosition,
        ProfileSection::network,
        ProfileSection::security,
        ProfileSection::channels,
    };

} // namespace

DeviceProfileReviewModel::DeviceProfileReviewModel(ProfilePlan plan, QObject* parent)
    : KeyedListModel(parent)
    , m_plan(std::move(plan))
{
    m_ticked = m_plan.sections();
    m_ticked.remove(ProfileSection::security);
    m_rows = rowsNow();
}

DeviceProfileReviewModel::~DeviceProfileReviewModel() = default;

QList<DeviceProfileReviewModel::ReviewRow> DeviceProfileReviewModel::rowsNow() const
{
    QList<ReviewRow> rows;
    for (const ProfileSection section : reviewSectionOrder) {
        QStringList labels;
        for (const ProfileItem& item : m_plan.items) {
            if (item.section == section)
                labels << item.label;
        }
        if (labels.isEmpty())
            continue;
        rows.append({ section, profileSectionTitle(section), labels.join(u", "_s),
            m_ticked.contains(section) });
    }
    return rows;
}

int DeviceProfileReviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DeviceProfileReviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ReviewRow& row = m_rows.at(index.row());
    switch (role) {
    case SectionRole:
        return int(row.section);
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case TickedRole:
        return row.ticked;
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceProfileReviewModel::roleNames() const
{
    return { { SectionRole, "section" }, { TitleRole, "title" }, { SubtitleRole, "subtitle" },
        { TickedRole, "ticked" } };
}

bool DeviceProfileReviewModel::securityNoteShown() const
{
    return m_plan.sections().contains(ProfileSection::security);
}

QString DeviceProfileReviewModel::securityNote()
{
    return u"Безопасность меняет ключи и админ-доступ ноды — включайте, только если это копия этой "
           u"же ноды."_s;
}

QString DeviceProfileReviewModel::afterCommitNote() const
{
    QStringList labels;
    bool ticked = false;
    for (const ProfileItem& item : m_plan.items) {
        if (!item.afterCommit)
            continue;
        labels << item.label;
        ticked = ticked || m_ticked.contains(item.section);
    }
    if (!ticked)
        return {};
    return u"Последними записываются: "_s + labels.join(u", "_s)
        + u". После них нода перезагрузится, связь ненадолго прервётся."_s;
}

QString DeviceProfileReviewModel::skippedNote() const
{
    if (m_plan.skipped.isEmpty())
        return {};
    return u"Пропущено: "_s + m_plan.skipped.join(u"; "_s);
}

QString DeviceProfileReviewModel::restartNote()
{
    return u"После записи нода перезагрузится и подключение прервётся."_s;
}

void DeviceProfileReviewModel::setTicked(int section, bool ticked)
{
    const auto wanted = ProfileSection(section);
    if (!m_plan.sections().contains(wanted) || m_ticked.contains(wanted) == ticked)
        return;
    if (ticked)
        m_ticked.insert(wanted);
    else
        m_ticked.remove(wanted);
    applyRows(m_rows, rowsNow(), [](const ReviewRow& row) { return int(row.section); });
    Q_EMIT tickedChanged();
}

} // namespace korvane
