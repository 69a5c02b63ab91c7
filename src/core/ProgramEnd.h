#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The one way out of the program. Quit (any menu, key or the last window closed), Sign Out, a forced logout (the
// service refused the credentials, on either road) and the end of the desktop session (SIGTERM, SIGINT) all take
// the same steps, in this order:
//   1. every recording still running ends as a release would (a phone dictation whose key is down included), so
//      that its words are on their way;
//   2. the words on their way are waited for, within a bound; they land where each dictation started;
//   3. the scratch pad's question is asked, once, and only when someone is there to answer it: a forced logout and
//      the session's end ask nothing, and the pad keeps its text itself (it knows through unattended());
//   4. Cancel on that question undoes the whole way out: nothing has been closed or given up, and words still
//      coming reach their destinations as if no quit had been asked;
//   5. at the real end, what did not go out is kept (the dictation side's keepUndelivered());
//   6. the windows close, the quit clean-up runs, and the program ends or relaunches into the sign-in window.
// A second Quit or Sign Out while one is under way does nothing more; a forced logout or the session's end while
// one is under way makes it unattended (a question that is up is closed unanswered). Main thread only.
class ProgramEnd : public QObject
{
public:
    enum class Way { quit, signOut, forcedLogout, sessionEnd };

    // An alert shown once every word is out (after the last paste), before the windows close.
    struct Notice
    {
        QString title;
        QString message;
    };

    // What the end needs of the dictation side; set by the main window while it lives (empty: no dictations).
    struct Words
    {
        // Step 1: ends every recording as a release would.
        std::function<void()> endRecordings;
        // Step 2: whether words of a dictation are still on their way (a final text, a settle time, a paste).
        std::function<bool()> onTheirWay;
        // Step 2: a final text has come and only its settle time or its paste is left: the bound stretches a little,
        // once, so that it lands where its dictation started rather than being kept.
        std::function<bool()> finalTextArrived;
        // Step 5: keeps what did not go out (into a pad still open, else on the clipboard and in the history).
        std::function<void()> keepUndelivered;
    };

    // What it needs of the application delegate.
    struct Steps
    {
        std::function<void()> clearSignedInState;
        // The quit clean-up; `done` runs once it has finished.
        std::function<void(std::function<void()> done)> cleanUp;
        // Starts the new process of a Sign Out.
        std::function<void()> relaunch;
        // Ends the process.
        std::function<void(int status)> exit;
    };

    // The longest the end waits for the words of the dictations, and how often it looks.
    static constexpr double wordsWaitLimit = 3.0;
    static constexpr double wordsPollInterval = 0.05;
    // How much longer it waits, once, for a final text that has come by the bound: its settle time before the paste
    // (1 s) and the paste's own steps.
    static constexpr double finalTextExtension = 1.5;

    explicit ProgramEnd(Steps steps, QObject* parent = nullptr);
    ~ProgramEnd() override;

    void setWords(Words words) { m_words = std::move(words); }

    // Starts the way out (or, while one is under way, see the class comment). `notice` is shown after the last
    // paste (a forced logout's explanation).
    void begin(Way way, const std::optional<Notice>& notice = std::nullopt);
    bool underWay() const { return m_way.has_value(); }
    // No question is asked on this way out: nobody is there to answer it.
    bool unattended() const { return m_unattended; }

    // Step 2 alone: runs `next` once no words are on their way, or the bound has passed.
    void whenWordsIn(std::function<void()> next);

private:
    // Steps 3 to 6.
    void afterTheWait();
    void cancel();
    static void closeOpenQuestion();
    // Step 3: closes the windows that ask before closing; false when one stays open at the user's answer.
    static bool closeAskingWindows();

    Steps m_steps;
    Words m_words;
    std::optional<Way> m_way;
    bool m_unattended = false;
    std::optional<Notice> m_notice;
    // The wait of step 2 that is running, if any.
    struct Wait;
    std::shared_ptr<Wait> m_wait;
};
