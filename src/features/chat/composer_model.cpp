/*
 * Turns the typed text into the numbered parts that go on air, sends them one by one through the
 * chat's feed, and puts links of uploaded pictures into the text. Edits pass through setText(),
 * which stores the draft and calls rederive(); a draft from the feed passes through adoptDraft(),
 * which does not store it again. Provider subscriptions made in attach() supply the link state,
 * the zip level and the presence of an image service. Sending and attaching are coroutines that
 * may outlive the composer or its chat, so they compare m_generation, which restart() raises,
 * before touching the composer after a wait.
 */
#include "features/chat/composer_model.h"

#include "app/app_setting_keys.h"
#include "app/core_providers.h"
#include "app/image_uploads.h"
#include "app/platform_services.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "core/common/error.h"
#include "core/geo/glyph_zip.h"
#include "core/images/picture_file.h"
#include "core/platform/file_dialogs.h"
#include "data/mesh/message_split.h"
#include "features/chat/chat_feed_model.h"
#include "ui/kit/toasts.h"

#include <QCoroTask>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

static_assert(PictureFile::maxBytes == ImageUploads::maxImageBytes,
    "the composer refuses exactly what the uploads refuse");

namespace {

    // A level outside the range is pulled to its nearest end, so -1 becomes 0. The colour table
    // below is indexed with the result and relies on this.
    int composerZipLevel(int level) { return std::clamp(level, 0, GlyphZip::maxLevel); }

    // UTF-8 bytes of everything but whitespace: no split can drop any of them.
    qsizetype composerSolidBytes(QStringView text)
    {
        // Counts without building a UTF-8 copy. For "а б" the two Cyrillic letters add 2 bytes
        // each and the space adds nothing, giving 4.
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i].unicode();
            if (unit < 0x80) {
                bytes += QChar::isSpace(unit) ? 0 : 1;
            } else if (unit < 0x800) {
                bytes += QChar::isSpace(unit) ? 0 : 2;
            } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size()
                && QChar::isLowSurrogate(text[i + 1].unicode())) {
                bytes += 4;
                // The low half of the pair is already in the 4 bytes; without this step the next
                // round would count it again as 3.
                ++i;
            } else {
                bytes += QChar::isSpace(unit) ? 0 : 3;
            }
        }
        return bytes;
    }

    // The widest piece a part of at most maxParts parts can carry: the budget left by "[k/n] ".
    constexpr qsizetype composerPieceBytes = maxMessageBytes - 6;

} // namespace

// --- what a text becomes

ComposerModel::Outgoing ComposerModel::outgoingOf(const QString& input, int level)
{
    // A blank input returns early with no bytes and no parts, which makes it invalid without being
    // too long.
    Outgoing result;
    result.text = GlyphZip::apply(input.trimmed(), composerZipLevel(level));
    result.bytes = messageBytes(result.text);
    if (result.bytes == 0)
        return result;
    // Every part's piece holds at most composerPieceBytes, and whitespace is all a split may
    // leave out, so more solid bytes than maxParts pieces hold cannot fit.
    if (result.bytes > maxMessageBytes
        && composerSolidBytes(result.text) > qsizetype(maxParts) * composerPieceBytes) {
        // The estimate only rejects. A text that holds exactly the limit of solid bytes, or fewer,
        // still goes through the real split, which has the last word.
        result.tooLong = true;
        return result;
    }
    result.parts = MessageSplit::split(result.text);
    // A text can pass the estimate and still end here, because breaking at convenient places may
    // leave parts partly empty.
    if (result.parts.size() > maxParts) {
        result.tooLong = true;
        result.parts.clear();
    }
    return result;
}

QString ComposerModel::Outgoing::counterText() const
{
    if (bytes == 0)
        return {};
    // Tested before the number of parts: a text that is too long has an empty part list and would
    // otherwise get the plain byte counter of the last line.
    if (tooLong)
        return u"Слишком длинно: больше 5 сообщений"_s;
    if (parts.size() > 1)
        return QString::number(bytes) + u" байт · уйдёт "_s + QString::number(parts.size())
            + u" сообщениями"_s;
    return QString::number(bytes) + u" / "_s + QString::number(maxMessageBytes);
}

QString ComposerModel::withLink(const QString& text, const QString& link)
{
    // The empty test has to come first, since back() needs at least one character.
    if (text.isEmpty() || text.back().isSpace())
        return text + link;
    return text + u' ' + link;
}

QColor ComposerModel::zipColorOf(int level)
{
    // One colour for each level from 0 to 3. Raising GlyphZip::maxLevel needs another entry here,
    // or the clamped index would run past the array.
    static constexpr QRgb colors[] = { 0xFF9E9E9E, 0xFF4CAF50, 0xFFFFC107, 0xFFF44336 };
    return QColor::fromRgba(colors[composerZipLevel(level)]);
}

QString ComposerModel::zipTipOf(int level)
{
    switch (composerZipLevel(level)) {
    case 1:
        return u"Уровень 1: безопасные замены"_s;
    case 2:
        return u"Уровень 2: + похожие символы"_s;
    case 3:
        return u"Уровень 3: максимальное сжатие"_s;
    // Reached by level 0 and by anything below it, which the clamp turns into 0.
    default:
        return u"GlyphZip выключен"_s;
    }
}

// --- life

ComposerModel::ComposerModel(QObject* parent)
    : QObject(parent)
{
}

// The feed is stored before attach(), whose last step connects to it and reads its draft.
ComposerModel::ComposerModel(ProviderContainer& container, ChatFeedModel* feed, QObject* parent)
    : QObject(parent)
    , m_feed(feed)
{
    attach(container);
}

ComposerModel::~ComposerModel() = default;

void ComposerModel::componentComplete()
{
    // A composer built in C++ already has its container, and attaching again would restart it.
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ComposerModel::attach(ProviderContainer& container)
{
    // Set before connectFeed() runs at the end, because usable() needs the container and
    // adoptDraft() would otherwise take an empty draft.
    m_container = &container;
    m_linkSubscription = container.listen(
        canSendProvider,
        [this](const bool& ready) {
            // A repeated value stops here, so the view hears only real changes. The zip and upload
            // callbacks below do the same.
            if (ready == m_linkReady)
                return;
            m_linkReady = ready;
            Q_EMIT linkReadyChanged();
            Q_EMIT canSubmitChanged();
        },
        true);
    m_zipSubscription = container.listen(
        glyphZipLevelProvider,
        [this](const int& level) {
            const int clamped = composerZipLevel(level);
            if (clamped == m_zipLevel)
                return;
            // Stored before rederive(), which reads m_zipLevel to compress the text again at the
            // new level.
            m_zipLevel = clamped;
            Q_EMIT zipLevelChanged();
            rederive();
        },
        true);
    m_uploadsSubscription = container.listen(
        imageUploadsProvider,
        [this](const std::shared_ptr<ImageUploads>& uploads) {
            // Only the presence of the service counts here. Replacing one service by another emits
            // nothing, and attachImageTask() reads the current one when it starts.
            if (bool(uploads) == m_hasUploads)
                return;
            m_hasUploads = bool(uploads);
            Q_EMIT canAttachChanged();
        },
        true);
    connectFeed();
}

ChatFeedModel* ComposerModel::feed() const { return m_feed; }

void ComposerModel::setFeed(ChatFeedModel* feed)
{
    if (feed == m_feed)
        return;
    m_feed = feed;
    Q_EMIT feedChanged();
    // Without a container the feed is only remembered; attach() connects it later.
    if (m_container)
        connectFeed();
}

void ComposerModel::connectFeed()
{
    // The old feed must be let go first, or its signals would go on restarting this composer.
    // Disconnecting a connection that was never made does no harm.
    disconnect(m_chatConnection);
    disconnect(m_draftConnection);
    disconnect(m_replyConnection);
    if (m_feed) {
        m_chatConnection
            = connect(m_feed, &ChatFeedModel::chatIdChanged, this, &ComposerModel::restart);
        m_draftConnection
            = connect(m_feed, &ChatFeedModel::draftChanged, this, &ComposerModel::followDraft);
        m_replyConnection = connect(
            m_feed, &ChatFeedModel::replyTargetChanged, this, &ComposerModel::followReply);
    }
    // Runs for a null feed too, which leaves the composer with an empty text and no reply.
    restart();
}

bool ComposerModel::usable() const { return m_container && !m_container->isDisposed() && m_feed; }

bool ComposerModel::isShown(const QPointer<ComposerModel>& guard, quint64 generation)
{
    // The guard is tested first because the composer may have been destroyed during a wait. This
    // is static so that a coroutine can call it without a living object.
    return guard && guard->m_generation == generation && guard->usable();
}

void ComposerModel::restart()
{
    // Whatever waited for the previous chat finds the generation moved on and leaves this alone.
    ++m_generation;
    m_refocus.reset();
    // An abandoned run returns without clearing its progress, and an abandoned upload without
    // clearing its flag, so both are cleared here. Otherwise the new chat could neither send nor
    // attach.
    setProgress(std::nullopt);
    setUploading(false);
    // Taken over directly, not through followReply(), so a reply target the new chat already has
    // does not ask for the focus.
    m_replyId = m_feed ? m_feed->replyMessageId() : -1;
    Q_EMIT replyChanged();
    adoptDraft();
}

void ComposerModel::followDraft()
{
    // This composer's own edits leave the draft equal to its text. Another draft means the feed
    // has only now found its container and read the chat's draft (a screen made by QML, where
    // the feed may complete after this composer).
    if (usable() && m_feed->draft() != m_text)
        adoptDraft();
}

void ComposerModel::adoptDraft()
{
    const QString draft = usable() ? m_feed->draft() : QString();
    if (draft != m_text) {
        // Assigned directly, since setText() would write the draft back to the feed it has just
        // come from.
        m_text = draft;
        Q_EMIT textChanged();
        rederive();
    }
    // Emitted even when the text is equal, because the chat behind it may be another one and the
    // caret still has to move.
    Q_EMIT textReplaced();
}

void ComposerModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    // Must come before setDraft(): if draftChanged arrives during that call, followDraft() has to
    // find the draft equal to m_text, or it would treat the user's own typing as a foreign draft.
    m_text = text;
    if (usable())
        m_feed->setDraft(text);
    Q_EMIT textChanged();
    rederive();
}

void ComposerModel::replaceText(const QString& text)
{
    // Typing goes to setText() alone; signalling a replacement there would throw the caret to the
    // end on every keystroke.
    setText(text);
    Q_EMIT textReplaced();
}

void ComposerModel::rederive()
{
    Outgoing next = outgoingOf(m_text, m_zipLevel);
    // Read before m_outgoing is replaced, because isValid() looks at m_outgoing.
    const bool validBefore = isValid();
    // The byte count is left out since it follows from the text. Typing a space after "привет"
    // changes m_text but not the trimmed result, so nothing is emitted.
    const bool same = next.text == m_outgoing.text && next.tooLong == m_outgoing.tooLong
        && next.parts == m_outgoing.parts;
    m_outgoing = std::move(next);
    if (same)
        return;
    Q_EMIT outgoingChanged();
    if (validBefore != isValid())
        Q_EMIT canSubmitChanged();
}

QString ComposerModel::hint() const
{
    return m_linkReady ? u"Сообщение"_s : u"Подключитесь к ноде, чтобы писать"_s;
}

QString ComposerModel::progressText() const
{
    if (!m_progress)
        return {};
    return QString::number(m_progress->handedOver) + u'/' + QString::number(m_progress->count);
}

bool ComposerModel::canAttach() const
{
    // The link state is not part of this answer; attachImageTask() checks it separately.
    if (!m_hasUploads || !m_container || m_container->isDisposed())
        return false;
    const PlatformServices* services = m_container->read(platformServicesProvider);
    return services && services->fileDialogs();
}

QString ComposerModel::replyText() const
{
    if (!m_feed || !m_feed->hasReplyTarget())
        return {};
    return m_feed->replyAuthor() + u": "_s + m_feed->replyBody();
}

void ComposerModel::followReply()
{
    // A new target wants an answer, so the input takes the keyboard; the same target redrawn
    // (its author's name arrived) does not.
    const qint64 id = m_feed ? m_feed->replyMessageId() : -1;
    // An id of -1 means no target. Going from -1 to 7 asks for the focus, while 7 again or a
    // return to -1 does not.
    const bool fresh = id >= 0 && id != m_replyId;
    // Stored on clearing as well, so choosing message 7 again after dropping it counts as a new
    // target.
    m_replyId = id;
    Q_EMIT replyChanged();
    if (fresh)
        Q_EMIT focusRequested();
}

void ComposerModel::setProgress(std::optional<Progress> progress)
{
    // Two empty values are equal; two present ones are compared field by field.
    const bool same = progress.has_value() == m_progress.has_value()
        && (!progress
            || (progress->handedOver == m_progress->handedOver
                && progress->count == m_progress->count));
    if (same)
        return;
    // A step from 1/3 to 2/3 changes only the progress text. The send button is told just at the
    // start and the end of a run.
    const bool wasSending = isSending();
    m_progress = progress;
    Q_EMIT progressChanged();
    if (wasSending != isSending())
        Q_EMIT canSubmitChanged();
}

void ComposerModel::setUploading(bool uploading)
{
    if (uploading == m_uploading)
        return;
    m_uploading = uploading;
    Q_EMIT uploadingChanged();
}

void ComposerModel::cycleZip()
{
    if (!m_container || m_container->isDisposed())
        return;
    // The chip follows through the level's provider once the setting is stored.
    saveSetting(*m_container, AppSettingKeys::chatGlyphZipLevel(),
        QString::number((m_zipLevel + 1) % (GlyphZip::maxLevel + 1)));
}

// --- sending

void ComposerModel::submit() { submitTask(); }

QCoro::Task<void> ComposerModel::submitTask()
{
    // m_progress doubles as the lock against a second run. Nothing is awaited between this test
    // and the setProgress() below, so two calls on the UI thread cannot both pass.
    if (m_progress || !usable())
        co_return;
    ProviderContainer& container = *m_container;
    // The level and the link are taken once: the run sends what the counter showed.
    const int level = container.read(glyphZipLevelProvider);
    const bool linkReady = container.read(canSendProvider);
    const Outgoing outgoing = outgoingOf(m_text, level);
    if (!linkReady || !outgoing.isValid())
        co_return;

    // The run keeps its own copy of the parts, so edits made while it waits do not change what is
    // sent.
    const QStringList parts = outgoing.parts;
    const int count = int(parts.size());
    // From the first co_await on, this object may be gone, so members are used only after shown()
    // has answered true.
    const QPointer<ComposerModel> guard(this);
    const quint64 run = m_generation;
    const auto shown = [&guard, run] { return isShown(guard, run); };
    Clock& clock = *container.read(timeSourceProvider);

    setProgress(Progress { 0, count });
    int handedOver = 0;
    for (const QString& part : parts) {
        // The pause stands between parts, not before the first: three parts wait twice, 8 seconds
        // in total.
        if (handedOver > 0)
            co_await clock.sleep(partSpacing);
        if (!shown())
            co_return;
        // The flag is true for the first part only. The feed is still the one the run began with,
        // since setFeed() would have moved the generation on.
        auto sending = guard->m_feed->sendPart(part, handedOver == 0);
        const bool taken = co_await std::move(sending);
        // A part the feed does not take ends the run, and the later parts are not tried.
        if (!taken)
            break;
        ++handedOver;
        // The part counts as handed over even if the chat changed meanwhile, but the progress
        // shown then belongs to the new chat.
        if (shown())
            setProgress(Progress { handedOver, count });
    }
    // After a change of chat the input holds another draft, which must be neither cleared nor
    // reported on.
    if (!shown())
        co_return;
    setProgress(std::nullopt);
    // The text is cleared only when all parts were taken. With 2 of 3 it stays in the input and a
    // toast gives the numbers; with none taken it stays and no toast is shown here.
    if (handedOver == count)
        replaceText({});
    else if (handedOver > 0)
        Toasts::instance()->show(
            u"Отправлено "_s + QString::number(handedOver) + u" из "_s + QString::number(count),
            ToastKind::Info, std::function<void()>());
    Q_EMIT focusRequested();
}

// --- pictures

void ComposerModel::attachImage() { attachImageTask(); }

QCoro::Task<void> ComposerModel::attachImageTask()
{
    if (m_uploading || !usable() || !m_linkReady || !canAttach())
        co_return;
    ProviderContainer& container = *m_container;
    // The shared pointer keeps the service alive across the awaits below, even if the provider
    // moves to another one.
    const std::shared_ptr<ImageUploads> uploads = container.read(imageUploadsProvider);
    // The result of read() needs no null test, as canAttach() has just found both the services and
    // the dialogs.
    FileDialogs* dialogs = container.read(platformServicesProvider)->fileDialogs();
    const QPointer<ComposerModel> guard(this);
    const quint64 run = m_generation;
    const auto shown = [&guard, run] { return isShown(guard, run); };

    Q_EMIT focusReleased();
    // Stays empty when the dialog is cancelled and when it throws, so both continue on the same
    // path below.
    std::optional<QString> path;
    try {
        auto picking = dialogs->openFile({ .title = u"Картинка"_s,
            .nameFilters = PictureFile::nameFilters(),
            .suggestedName = {} });
        path = co_await std::move(picking);
    } catch (...) {
        Toasts::instance()->error(errorMessage(std::current_exception()));
    }
    if (!shown())
        co_return;
    if (!path) {
        refocusLater();
        co_return;
    }

    setUploading(true);
    try {
        auto reading = PictureFile::read(*path);
        QByteArray bytes = co_await std::move(reading);
        auto uploading = uploads->upload(std::move(bytes));
        const UploadedImage image = co_await std::move(uploading);
        // The link is added to the text as it is now, not as it was when the upload began, so
        // words typed meanwhile are kept.
        if (shown())
            replaceText(withLink(guard->m_text, image.url));
        Toasts::instance()->success(u"Картинка загружена, хранится 3 дня"_s);
    } catch (...) {
        // Covers both reading the file and uploading it. Toasts do not go through this object, so
        // they work after it is gone.
        Toasts::instance()->error(errorMessage(std::current_exception()));
    }
    // restart() has already cleared the flag for the new chat; clearing it again could hide an
    // upload started there.
    if (!shown())
        co_return;
    setUploading(false);
    refocusLater();
}

void ComposerModel::refocusLater()
{
    if (!m_container || m_container->isDisposed())
        return;
    // The timer belongs to this composer and its chat: restart() and the destructor cancel it.
    m_refocus = m_container->read(timeSourceProvider)->singleShot(refocusDelay, [this] {
        m_refocus.reset();
        Q_EMIT focusRequested();
    });
}

} // namespace korvane
