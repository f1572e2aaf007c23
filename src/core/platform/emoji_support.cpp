#include "core/platform/emoji_support.h"

#include "core/async/when_finished.h"

#include <QPromise>
#include <QtConcurrent>

namespace korvane {

EmojiSupport::~EmojiSupport()
{
    // The check holds nothing of the service, but it uses the fonts, which go with the
    // application: it ends here rather than at some later point.
    if (m_checkStarted && !m_checking.isFinished()) {
        m_checking.cancel();
        m_checking.waitForFinished();
    }
}

bool EmojiSupport::canDrawCached(const QString& emoji) const
{
    const auto known = m_drawable.constFind(emoji);
    if (known != m_drawable.cend())
        return *known;
    const bool drawable = canDraw(emoji);
    m_drawable.insert(emoji, drawable);
    return drawable;
}

void EmojiSupport::checkInBackground(const QStringList& emoji)
{
    if (m_checkStarted)
        return;
    m_checkStarted = true;
    m_checking
        = QtConcurrent::run([check = drawCheck(), emoji](QPromise<QHash<QString, bool>>& promise) {
              QHash<QString, bool> answers;
              answers.reserve(emoji.size());
              for (const QString& one : emoji) {
                  if (promise.isCanceled())
                      return;
                  answers.insert(one, check(one));
              }
              promise.addResult(std::move(answers));
          });
    whenFinished(m_checking, this, [this](const QFuture<QHash<QString, bool>>& done) {
        // A check that failed leaves the cache as it was: the answers are then asked one by one.
        if (done.resultCount() > 0) {
            const QHash<QString, bool> answers = done.result();
            for (auto answer = answers.cbegin(); answer != answers.cend(); ++answer)
                m_drawable.insert(answer.key(), answer.value());
        }
        m_checked = true;
        Q_EMIT checked();
    });
}

} // namespace korvane
