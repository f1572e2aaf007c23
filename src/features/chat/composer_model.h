#pragma once

#include "app/provider_subscription.h"
#include "core/async/clock.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace korvane {

class ChatFeedModel;
class ProviderContainer;

// The view model of the input under a chat's feed (ComposerModel { feed: feedModel }): the text
// being written, kept as the chat's draft for the run; what it will become on air (GlyphZip at
// the stored level, its UTF-8 bytes and its numbered parts) with the counter above the input;
// the hint and whether sending and attaching are possible while the radio link is or is not
// ready; the GlyphZip chip; sending part by part; attaching a picture through the image service.
//
// The composer belongs to one chat at a time: it follows the feed's chat id, and a change of
// chat counts as this composer going away and another one coming (its text is the new chat's
// draft, a run or an upload under way stops touching it). Focus is the view's, so the model
// asks for it with focusRequested() and focusReleased(). Sending hands one part at a time to the
// feed, 4 seconds apart on the container's clock; each wait and each await checks that the
// composer is still there. Made by QML (the container found through the engine when the
// component is complete) or by C++ with a container. Lives on the UI thread.
class KORVANE_APP_EXPORT ComposerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The feed of the chat written to: its chat id, reply target and per-part send.
    Q_PROPERTY(korvane::ChatFeedModel* feed READ feed WRITE setFeed NOTIFY feedChanged)
    // The input's text; every change is stored as the chat's draft (an empty text removes it).
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The trimmed text after GlyphZip at the current level, its UTF-8 bytes and its parts.
    Q_PROPERTY(QString outgoing READ outgoing NOTIFY outgoingChanged)
    Q_PROPERTY(int byteCount READ byteCount NOTIFY outgoingChanged)
    Q_PROPERTY(QStringList parts READ parts NOTIFY outgoingChanged)
    // 1 to 5 parts.
    Q_PROPERTY(bool valid READ isValid NOTIFY outgoingChanged)
    // The counter above the input; empty when nothing would be sent. counterError: too long.
    Q_PROPERTY(QString counterText READ counterText NOTIFY outgoingChanged)
    Q_PROPERTY(bool counterError READ isCounterError NOTIFY outgoingChanged)
    // The radio link is ready, and the input's hint that says so.
    Q_PROPERTY(bool linkReady READ isLinkReady NOTIFY linkReadyChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY linkReadyChanged)
    // The send button: the link is ready, the text is valid and no run is under way.
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    // A run is under way, and how far it got ("1/3").
    Q_PROPERTY(bool sending READ isSending NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    // Pictures can be attached here (an image service and a file dialog exist).
    Q_PROPERTY(bool canAttach READ canAttach NOTIFY canAttachChanged)
    Q_PROPERTY(bool uploading READ isUploading NOTIFY uploadingChanged)
    // The GlyphZip level (0..3) with the chip's colour and tooltip.
    Q_PROPERTY(int zipLevel READ zipLevel NOTIFY zipLevelChanged)
    Q_PROPERTY(QColor zipColor READ zipColor NOTIFY zipLevelChanged)
    Q_PROPERTY(QString zipTip READ zipTip NOTIFY zipLevelChanged)
    // The reply banner: "author: body" of the message the next text answers; empty for none.
    Q_PROPERTY(QString replyText READ replyText NOTIFY replyChanged)

public:
    // A text goes out in at most this many parts.
    static constexpr int maxParts = 5;
    // The pause between two parts of one text.
    static constexpr std::chrono::seconds partSpacing { 4 };
    // The pause after the file dialog before the input takes the focus again.
    static constexpr std::chrono::milliseconds refocusDelay { 400 };

    // What a text becomes on air at a GlyphZip level.
    struct Outgoing {
        // GlyphZip of the trimmed text.
        QString text;
        qsizetype bytes = 0;
        // The parts to send; empty for a blank text, and when the text is known to need more
        // than maxParts without splitting it.
        QStringList parts;
        bool tooLong = false;

        bool isValid() const { return !tooLong && !parts.isEmpty(); }
        QString counterText() const;
    };

    // The outgoing form of `input` at `level`: what every keystroke recomputes. A text whose
    // characters other than blanks cannot fit maxParts parts is not split at all, so a long
    // paste costs one pass over it.
    static Outgoing outgoingOf(const QString& input, int level);
    // `text` with `link` appended: directly when it is empty or ends with a blank or a line
    // break, else after one blank.
    static QString withLink(const QString& text, const QString& link);
    // The chip's colour and tooltip of a level (clamped to 0..3).
    static QColor zipColorOf(int level);
    static QString zipTipOf(int level);

    explicit ComposerModel(QObject* parent = nullptr);
    ComposerModel(ProviderContainer& container, ChatFeedModel* feed, QObject* parent = nullptr);
    ~ComposerModel() override;

    void classBegin() override { }
    void componentComplete() override;

    ChatFeedModel* feed() const;
    void setFeed(ChatFeedModel* feed);
    QString text() const { return m_text; }
    void setText(const QString& text);
    QString outgoing() const { return m_outgoing.text; }
    int byteCount() const { return int(m_outgoing.bytes); }
    QStringList parts() const { return m_outgoing.parts; }
    bool isValid() const { return m_outgoing.isValid(); }
    QString counterText() const { return m_outgoing.counterText(); }
    bool isCounterError() const { return m_outgoing.tooLong; }
    bool isLinkReady() const { return m_linkReady; }
    QString hint() const;
    bool canSubmit() const { return m_linkReady && isValid() && !isSending(); }
    bool isSending() const { return m_progress.has_value(); }
    QString progressText() const;
    bool canAttach() const;
    bool isUploading() const { return m_uploading; }
    int zipLevel() const { return m_zipLevel; }
    QColor zipColor() const { return zipColorOf(m_zipLevel); }
    QString zipTip() const { return zipTipOf(m_zipLevel); }
    QString replyText() const;

    // Sends the text, part by part; does nothing during a run, with the link down or with a text
    // that is blank or too long.
    Q_INVOKABLE void submit();
    // Picks a picture, uploads it and appends its link to the text.
    Q_INVOKABLE void attachImage();
    // Stores the next GlyphZip level, (level + 1) mod 4, in "chat.glyphZipLevel".
    Q_INVOKABLE void cycleZip();

    // submit() and attachImage(), completing when their work is done.
    QCoro::Task<void> submitTask();
    QCoro::Task<void> attachImageTask();

Q_SIGNALS:
    void feedChanged();
    void textChanged();
    // The text was replaced by the model (a new chat's draft, cleared after sending, a picture's
    // link): the view puts the caret at its end.
    void textReplaced();
    void outgoingChanged();
    void linkReadyChanged();
    void canSubmitChanged();
    void progressChanged();
    void canAttachChanged();
    void uploadingChanged();
    void zipLevelChanged();
    void replyChanged();
    // The input should take the keyboard focus, or give it up.
    void focusRequested();
    void focusReleased();

private:
    struct Progress {
        int handedOver = 0;
        int count = 0;
    };

    void attach(ProviderContainer& container);
    void connectFeed();
    bool usable() const;
    // The composer behind `guard` is still there and still belongs to the chat of `generation`.
    static bool isShown(const QPointer<ComposerModel>& guard, quint64 generation);
    // The feed's chat became another: this composer's state starts again from its draft.
    void restart();
    void rederive();
    void replaceText(const QString& text);
    void setProgress(std::optional<Progress> progress);
    void setUploading(bool uploading);
    void followDraft();
    // The text becomes the chat's draft (without storing it again); the view is told.
    void adoptDraft();
    void followReply();
    void refocusLater();

    QPointer<ProviderContainer> m_container;
    QPointer<ChatFeedModel> m_feed;
    QMetaObject::Connection m_chatConnection;
    QMetaObject::Connection m_draftConnection;
    QMetaObject::Connection m_replyConnection;
    ProviderSubscription m_linkSubscription;
    ProviderSubscription m_zipSubscription;
    ProviderSubscription m_uploadsSubscription;

    // Counts the chats this composer has belonged to; work that waited compares it.
    quint64 m_generation = 0;
    QString m_text;
    Outgoing m_outgoing;
    bool m_linkReady = false;
    int m_zipLevel = 0;
    bool m_hasUploads = false;
    std::optional<Progress> m_progress;
    bool m_uploading = false;
    qint64 m_replyId = -1;
    TimerPtr m_refocus;
};

} // namespace korvane
