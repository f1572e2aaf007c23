#pragma once

#include "data/settings/profile_plan.h"
#include "data/settings/profile_section.h"
#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// What the review dialog of a profile import shows for one plan: a row per section that has
// items, in the sections' fixed order (title, the labels of its items joined by ", ", ticked or
// not), the notes below the rows, and whether "Записать" may be pressed. Every section starts
// ticked except security, which changes the node's keys and admin access. The ticked set lives as
// long as the model, that is as long as the dialog. UI thread.
class KORVANE_APP_EXPORT DeviceProfileReviewModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the backup page's model")

    Q_PROPERTY(bool securityNoteShown READ securityNoteShown CONSTANT)
    Q_PROPERTY(QString securityNote READ securityNote CONSTANT)
    // "Последними записываются: …" while a ticked section holds an after-commit item; else empty.
    Q_PROPERTY(QString afterCommitNote READ afterCommitNote NOTIFY tickedChanged)
    // "Пропущено: …", empty when the plan skipped nothing.
    Q_PROPERTY(QString skippedNote READ skippedNote CONSTANT)
    Q_PROPERTY(QString restartNote READ restartNote CONSTANT)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY tickedChanged)

public:
    enum Role {
        SectionRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        TickedRole,
    };

    explicit DeviceProfileReviewModel(ProfilePlan plan, QObject* parent = nullptr);
    ~DeviceProfileReviewModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool securityNoteShown() const;
    static QString securityNote();
    QString afterCommitNote() const;
    QString skippedNote() const;
    static QString restartNote();
    bool canWrite() const { return !m_ticked.isEmpty(); }

    const ProfilePlan& plan() const { return m_plan; }
    const QSet<ProfileSection>& ticked() const { return m_ticked; }
    // The plan's items of the ticked sections, in plan order.
    QList<ProfileItem> tickedItems() const { return m_plan.selected(m_ticked); }

    // Ticks or unticks the section with number `section`; numbers not offered are ignored.
    Q_INVOKABLE void setTicked(int section, bool ticked);

Q_SIGNALS:
    void tickedChanged();

private:
    struct ReviewRow {
        ProfileSection section = ProfileSection::owner;
        QString title;
        QString subtitle;
        bool ticked = false;
        bool operator==(const ReviewRow&) const = default;
    };
    QList<ReviewRow> rowsNow() const;

    ProfilePlan m_plan;
    QSet<ProfileSection> m_ticked;
    QList<ReviewRow> m_rows;
};

} // namespace korvane
