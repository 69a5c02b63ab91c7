#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class ObserverSocketPlayer;
#include "PhoneRoutes.h"
class ZeduStandIn;
struct StandInRequest;

// Lets the local user play a phone against the stand-in, so that a phone dictation can be seen without a phone:
// the record key pressed, the words spoken, the key released and the audio complete, or one of the phone's key
// commands, each pushed to the computers registered as the account's event destinations.
//
// The control routes answer only requests that carry the token made at install. The token is known through the
// control file alone, which only its owner may read; with the stand-in listening on loopback only, nobody but the
// local user can play the phone. `zedu-standin phone` (PhoneControlClient) is the client of these routes.
class PhoneControl
{
public:
    // Route names, for requests() and lastRequest().
    static const QString PlayDictation; // POST /standin/control/phone/dictation  form: text, user, fault,
                                        // finalDelay (seconds; optional)
    static const QString SendCommand;   // POST /standin/control/phone/command    form: data, user (optional)
    // The header that carries the token.
    static const QByteArray TokenHeader;
    static const QString DefaultText;
    // The phone app the played events name: one that may type Direct Text.
    static const QString PhoneApp;
    // The faults a played dictation may meet ("fault" of the dictation form):
    static const QString AuthFailedFault; // the observer's start is answered "AUTH_FAILED"
    static const QString CloseFault;      // the service closes the observer (1011) after the partial texts
    static const QString TextErrorFault;  // one text request of the HTTP way is answered 500
    static const QString BackToBackFault; // a second dictation starts the moment the first one's key goes up
    static const QString SecondText;      // what that second dictation says
    // The longest a played dictation's final text may be held back ("finalDelay" of the dictation form, seconds).
    static constexpr double MaxFinalDelaySeconds = 600.0;

    static std::shared_ptr<PhoneControl> install(ZeduStandIn& standIn, std::shared_ptr<PhoneRoutes> phone,
                                                 std::shared_ptr<ObserverSocketPlayer> observer);
    ~PhoneControl();

    QByteArray token() const { return m_token; }
    // Writes the stand-in's address, its CA file and the token as JSON, readable by the owner only. The file is
    // removed again when the control goes.
    bool writeControlFile(const QString& path, QString* error);

    // Time between the texts the phone's dictation sends. A played dictation is released once the computer has
    // followed it through its partial texts, or after followLimitMs when it does not follow.
    void setStepDelayMs(int ms);
    void setFollowLimitMs(int ms);

    // How often a played dictation has been looked at (whether its key may go up), for tests that need to know
    // that a look came after what they did.
    int checksMade() const;

    // What the control file holds; none when it cannot be read or lacks a part.
    struct ControlFile
    {
        QString url;
        QString caPath;
        QByteArray token;
    };
    static std::optional<ControlFile> readControlFile(const QString& path, QString* error);

private:
    struct Play;

    PhoneControl(ZeduStandIn& standIn, std::shared_ptr<PhoneRoutes> phone,
                 std::shared_ptr<ObserverSocketPlayer> observer);
    void installRoutes(const std::shared_ptr<PhoneControl>& self);
    bool authorised(const StandInRequest& request) const;
    void startPlay(const std::shared_ptr<PhoneControl>& self, const std::shared_ptr<Play>& play);
    // A play of `text` for one computer, with its script set up.
    std::shared_ptr<Play> makePlay(const PhoneRoutes::Destination& destination, const QString& text,
                                   const QString& fault, int finalDelayMs = 0);
    // True once the play is over.
    bool advance(Play& play);
    bool release(Play& play);
    bool followed(const Play& play) const;
    void push(const Play& play, const QString& eventClass, const QString& event, const QJsonObject& statistics,
              const QString& id);
    static QStringList growingPartials(const QString& text);
    // The words of a text one by one, each after the blank before it; never empty for a text with words.
    static QStringList stablePieces(const QString& text);

    ZeduStandIn& m_standIn;
    std::shared_ptr<PhoneRoutes> m_phone;
    std::shared_ptr<ObserverSocketPlayer> m_observer;
    QByteArray m_token;
    QString m_controlFile;

    mutable QMutex m_mutex; // guards everything below
    int m_stepDelayMs = 400;
    int m_followLimitMs = 20000;
    int m_plays = 0;
    int m_checks = 0;
};
