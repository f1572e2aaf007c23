#pragma once

#include "korvane_app_export.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace korvane {

class EmojiSupport;

// The emoji picker's grid: the emoji of one category of EmojiCatalog, or while a search text is
// set those whose Russian name or keywords contain it. Only emoji the platform's EmojiSupport
// can draw are offered, skin-toned forms included. The service checks the whole catalogue once,
// on a worker thread (prepare(), which the application calls after its start), and every opening
// then costs only the lookups in its cache; a picker opened before that check has ended shows
// no emoji, `loading` set, until it ends. Without an emoji service everything is offered. Takes
// the service of the application's container when made by QML. UI thread.
class KORVANE_APP_EXPORT EmojiPickerModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // [{label, icon}] of every category, smileys first.
    Q_PROPERTY(QVariantList categories READ categories CONSTANT)
    Q_PROPERTY(int category READ category WRITE setCategory NOTIFY categoryChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // A search is shown instead of the category.
    Q_PROPERTY(bool searching READ isSearching NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The service's check of the catalogue has not ended yet: nothing is offered meanwhile.
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    enum Role { EmojiRole = Qt::UserRole + 1, NameRole, HasTonesRole };
    Q_ENUM(Role)

    explicit EmojiPickerModel(QObject* parent = nullptr);
    ~EmojiPickerModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override { }
    void componentComplete() override;

    QVariantList categories() const;
    int category() const { return m_category; }
    void setCategory(int category);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool isSearching() const { return m_searched; }
    int count() const { return int(shownRows().size()); }
    bool isLoading() const { return m_loading; }

    // The service that tells drawable emoji; re-reads what is offered.
    void setEmojiSupport(EmojiSupport* support);
    // Asks again which emoji are drawable (through the service's cache): on every opening.
    Q_INVOKABLE void reload();

    // Has `support` check every emoji the picker may offer (toned forms included) on a worker
    // thread, unless it has started that already.
    static void prepare(EmojiSupport& support);

    // The emoji shown at `row`.
    Q_INVOKABLE QString emojiAt(int row) const;
    // The choices for the emoji at `row`: the emoji itself, then its drawable toned forms; only
    // the emoji itself when it has none.
    Q_INVOKABLE QStringList tonesOf(int row) const;
    // Positions in the catalogue of the emoji shown now.
    const QList<int>& shownRows() const;

Q_SIGNALS:
    void categoryChanged();
    void searchTextChanged();
    void countChanged();
    void loadingChanged();

private:
    void rebuild();
    bool drawable(const QString& emoji) const;

    QPointer<EmojiSupport> m_support;
    bool m_loading = false;
    int m_category = 0;
    QString m_searchText;
    // The search text was not blank (its results may be none).
    bool m_searched = false;
    // Per category, the catalogue positions of its drawable emoji.
    QList<QList<int>> m_byCategory;
    // Per catalogue position, its drawable toned forms; whether the emoji itself is drawable.
    QList<QStringList> m_tones;
    QList<bool> m_drawable;
    QList<int> m_searchRows;
};

} // namespace korvane
