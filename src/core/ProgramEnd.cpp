#include "core/ProgramEnd.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "core/AppDelegate.h"
#include "core/BaseVC.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "platform/Platform.h"

struct ProgramEnd::Wait
{
    Scheduler::TimerId poll = 0;
    double deadline = 0.0;
    bool extended = false;
    std::function<void()> next;
};

ProgramEnd::ProgramEnd(Steps steps, QObject* parent) : QObject(parent), m_steps(std::move(steps)) {}

ProgramEnd::~ProgramEnd()
{
    if (m_wait && Platform::isInstalled()) {
        Platform::current().scheduler().cancel(m_wait->poll);
    }
}

void ProgramEnd::begin(Way way, const std::optional<Notice>& notice)
{
    if (m_way) {
        // A second Quit or Sign Out changes nothing. The service's refusal or the session's end leaves nobody to
        // answer a question: the way out under way goes on unattended.
        if (way == Way::forcedLogout) {
            m_steps.clearSignedInState();
            if (!m_unattended) {
                m_notice = notice;
                m_unattended = true;
                closeOpenQuestion();
            }
        } else if (way == Way::sessionEnd) {
            // The session will not wait for anyone to read an alert, nor answer a question.
            m_notice.reset();
            m_unattended = true;
            closeOpenQuestion();
        }
        return;
    }
    m_way = way;
    m_unattended = way == Way::forcedLogout || way == Way::sessionEnd;
    m_notice = notice;
    LOG_INFO(QStringLiteral("The program is ending (%1)")
                 .arg(way == Way::quit           ? QStringLiteral("quit")
                      : way == Way::signOut      ? QStringLiteral("sign out")
                      : way == Way::forcedLogout ? QStringLiteral("forced logout")
                                                 : QStringLiteral("end of the session")));
    if (way == Way::forcedLogout) {
        // Nothing can cancel it: the signed-in state goes at once, whatever happens to the process meanwhile.
        m_steps.clearSignedInState();
    }

    // 1. Recordings end as a release would, so that their words are on their way too.
    if (m_words.endRecordings) {
        m_words.endRecordings();
    }
    // 2. The words on their way land where their dictations started.
    QPointer<ProgramEnd> self(this);
    whenWordsIn([self] {
        if (self) {
            self->afterTheWait();
        }
    });
}

void ProgramEnd::whenWordsIn(std::function<void()> next)
{
    if (!m_words.onTheirWay || !m_words.onTheirWay()) {
        next();
        return;
    }
    LOG_INFO(QStringLiteral("Waiting for the words of a dictation before the program ends"));
    Scheduler& scheduler = Platform::current().scheduler();
    auto wait = std::make_shared<Wait>();
    wait->deadline = scheduler.now() + wordsWaitLimit;
    wait->next = std::move(next);
    m_wait = wait;
    wait->poll = scheduler.every(
        wordsPollInterval,
        [this, wait] {
            if (!wait->next) {
                return;
            }
            Scheduler& clock = Platform::current().scheduler();
            const bool waiting = m_words.onTheirWay && m_words.onTheirWay();
            if (waiting && clock.now() < wait->deadline) {
                return;
            }
            if (waiting && !wait->extended && m_words.finalTextArrived && m_words.finalTextArrived()) {
                // A final text is the dictation's words: kept instead of pasted, it would leave the window without
                // them for the sake of a second.
                LOG_INFO(QStringLiteral("A final text has come at the bound; waiting a little longer for its paste"));
                wait->extended = true;
                wait->deadline += finalTextExtension;
                return;
            }
            if (waiting) {
                // Nothing is given up here: the words still count as on their way until the real end keeps them,
                // so that a Cancel leaves them to arrive.
                LOG_WARNING(QStringLiteral("The words of a dictation are still on their way at the bound"));
            }
            clock.cancel(wait->poll);
            if (m_wait == wait) {
                m_wait.reset();
            }
            std::function<void()> then = std::exchange(wait->next, {});
            then();
        },
        this);
}

void ProgramEnd::afterTheWait()
{
    // 3. The pad's question, only where someone can answer it. The session may end, or the service refuse, while
    // the question is up: then nobody answered, and the way out goes on unattended.
    if (!m_unattended && !closeAskingWindows() && !m_unattended) {
        // 4. Nothing has been closed, ended or given up.
        cancel();
        return;
    }
    const Way way = *m_way;

    // 5. What did not go out stays with the user.
    if (m_words.keepUndelivered) {
        m_words.keepUndelivered();
    }
    if (const std::optional<Notice> notice = std::exchange(m_notice, std::nullopt)) {
        // After the last paste: shown before, it would take the keystroke meant for the target.
        DialogHelpers::showAlert(notice->title, notice->message);
    }
    if (way == Way::signOut) {
        m_steps.clearSignedInState();
    }

    // 6. The windows close (they remember where they stood), the clean-up runs, and the program ends.
    if (!AppDelegate::closeAllWindows()) {
        LOG_WARNING(QStringLiteral("A window stayed open at the end; the program ends all the same"));
    }
    QPointer<ProgramEnd> self(this);
    m_steps.cleanUp([self, way] {
        if (!self) {
            return;
        }
        if (way == Way::signOut && self->m_steps.relaunch) {
            self->m_steps.relaunch();
        }
        self->m_steps.exit(0);
    });
}

void ProgramEnd::cancel()
{
    LOG_INFO(m_way == Way::signOut ? QStringLiteral("Sign Out cancelled") : QStringLiteral("Quit cancelled"));
    m_way.reset();
    m_notice.reset();
    m_unattended = false;
}

void ProgramEnd::closeOpenQuestion()
{
    // A question or alert that is up now will not be answered: it is closed, and a window that asked keeps its
    // text (it sees unattended()).
    if (QWidget* modal = QApplication::activeModalWidget()) {
        LOG_INFO(QStringLiteral("Closing the dialog that is up: nobody is there to answer it"));
        modal->close();
    }
}

bool ProgramEnd::closeAskingWindows()
{
    // Guarded: a question runs an event loop, in which a window may go away.
    QList<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        windows.append(widget);
    }
    for (const QPointer<QWidget>& window : windows) {
        const auto* view = qobject_cast<const BaseVC*>(window.data());
        if (!view || !window->isVisible() || !view->asksBeforeClosing()) {
            continue;
        }
        if (!window->close() && window && window->isVisible()) {
            LOG_INFO(QStringLiteral("A window stays open at the user's answer"));
            return false;
        }
    }
    return true;
}
