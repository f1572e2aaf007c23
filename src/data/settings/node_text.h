#pragma once

#include "data/settings/admin_settings.h"
#include "korvane_app_export.h"

#include "meshtastic/admin.pb.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace korvane {

class AppDatabase;

// One free text kept on the radio (the ringtone, the canned messages): its cache key, its editor's
// label and help, its length limit and how the limit counts (UTF-8 bytes, or UTF-16 code units as
// characters), and the admin messages that read and write it. The two instances are constants.
class KORVANE_APP_EXPORT NodeText {
public:
    using GetRequest = std::function<meshtastic::AdminMessage()>;
    using SetMessage = std::function<meshtastic::AdminMessage(const QString& text)>;

    NodeText(QString key, QString label, QString help, int maxLength, bool inBytes,
        GetRequest getRequest, SetMessage setMessage);

    // "ringtone": RTTTL, at most 230 characters.
    static const NodeText& ringtone();
    // "cannedMessages": the messages joined by "|", at most 200 bytes.
    static const NodeText& cannedMessages();

    const QString& key() const { return m_key; }
    const QString& label() const { return m_label; }
    const QString& help() const { return m_help; }
    int maxLength() const { return m_maxLength; }
    bool inBytes() const { return m_inBytes; }
    meshtastic::AdminMessage getRequest() const { return m_getRequest(); }
    meshtastic::AdminMessage setMessage(const QString& text) const { return m_setMessage(text); }

    // Asks the radio for the text (its answer is stored when it arrives); the send's result.
    QCoro::Task<bool> fetch(AdminSettings settings) const;
    // Writes the text and, when the radio took it, stores its UTF-8 bytes under key(). A text over
    // the limit raises Error with check()'s text before anything is sent. The send's result.
    QCoro::Task<bool> save(AdminSettings settings, AppDatabase& database, QString text) const;
    // "Не длиннее " + the limit + " байт" or " символов" when the text is too long; none otherwise.
    std::optional<QString> check(const QString& text) const;
    // The length as the limit counts it.
    qsizetype lengthOf(const QString& text) const;
    // Stored bytes as text: UTF-8, with every malformed sequence read as a replacement character.
    static QString decode(const QByteArray& bytes);

private:
    QString m_key;
    QString m_label;
    QString m_help;
    int m_maxLength;
    bool m_inBytes;
    GetRequest m_getRequest;
    SetMessage m_setMessage;
};

} // namespace korvane
