#pragma once

#include "app/provider_subscription.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

class ProviderContainer;

// The view model of the message word filter page: the switch over every chat and the entries,
// as the word filter provider reports them. Adding trims the text, refuses an entry that does
// not compile with the error toast "Неверное регулярное выражение" (the text stays in the
// field), and otherwise stores the list with the entry appended unless it is already there in
// another letter case; removing stores the list without every entry equal to the chip's. The
// list is stored as a JSON array of texts; writes are not awaited, the page shows what the
// provider reports, but an edit made before the provider reported the previous one starts from
// the list that one wrote, so that quick edits never drop each other. Made by QML (the container is
// found through the engine). UI thread.
class KORVANE_APP_EXPORT MessageFilterPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool on READ isOn NOTIFY changed)
    Q_PROPERTY(QStringList words READ words NOTIFY changed)
    // One {word, label, regex} per entry in stored order; the label is the entry, shortened
    // with "…" past 64 characters so that a huge entry cannot stretch the page.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)

public:
    static constexpr qsizetype chipLabelLimit = 64;

    explicit MessageFilterPageModel(QObject* parent = nullptr);
    ~MessageFilterPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    bool isOn() const { return m_on; }
    const QStringList& words() const { return m_words; }
    QVariantList chips() const;

    Q_INVOKABLE void setOn(bool on);
    // Adds the field's text; true when the field is to be cleared (stored, or already there),
    // false when it keeps its text (empty, or refused with the toast).
    Q_INVOKABLE bool add(const QString& text);
    Q_INVOKABLE void remove(const QString& word);

Q_SIGNALS:
    void changed();

private:
    bool usable() const;
    // The entries an edit starts from: the last list written until the provider reports it.
    const QStringList& current() const { return m_written ? *m_written : m_words; }
    void store(const QStringList& words);

    QPointer<ProviderContainer> m_container;
    ProviderSubscription m_subscription;
    bool m_on = false;
    QStringList m_words;
    std::optional<QStringList> m_written;
};

} // namespace korvane
