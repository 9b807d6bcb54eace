#pragma once
// The watch over calls through a Firebird server. The client library waits for a server's answer
// without a time limit, and a stopped server (SIGSTOP, a hung machine) keeps its kernel answering
// TCP, so a program would wait silently until it came back. When a call has waited some seconds,
// the watch asks each server the process is attached to for the wire protocol's first answer, on
// a connection of its own with a short deadline; the attachments to a server that does not answer
// are closed from the watch's thread (the client library's fb_cancel_abort), so the calls waiting
// on them fail as connection faults, which the programs tell in words and recover from. A long
// statement on a live server is left alone: its server answers. Embedded attachments are not
// watched.
#include <QString>

namespace Firebird {
class IAttachment;
} // namespace Firebird

namespace serverwatch {

// Watches an attachment made to location until Forget; a local path is not watched. The watch
// holds a reference to the attachment, so that closing it from the watch's thread never meets an
// attachment its owner let go of meanwhile.
void Watch(Firebird::IAttachment *attachment, const QString &location);
void Forget(Firebird::IAttachment *attachment);

// An attach to location under way while it lives: past the server's first answer an attach waits
// without a time limit and has no attachment to end yet, so the watch shuts down the process's
// sockets to a server that does not answer.
class Reaching {
public:
    explicit Reaching(const QString &location);
    ~Reaching();
    Reaching(const Reaching &) = delete;
    Reaching &operator=(const Reaching &) = delete;

private:
    QString server_;
};

// Marks this thread as waiting in a call into the engine while it lives; nested marks count as
// the outermost one. dbprobe's EngineCall holds one for every call it counts.
class Call {
public:
    Call();
    ~Call();
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
};

// Whether the server of location ("host:/path", "host/port:/path") answers the first packet of
// the wire protocol within ms: a stopped server's kernel accepts the connection but the server
// says nothing.
bool ServerAnswers(const QString &location, int ms);

// Whether an attach to location should be tried: a server whose last probe went unanswered is
// asked again first, briefly, and an attach to one that still says nothing is not tried. Its
// attach would wait 10 s for a first answer on top of the wait that found the server silent, and a
// program that reads again after a lost connection would stay silent for both.
bool MayAttach(const QString &location);

// How long a call waits before its servers are asked, how long an answer may take, and how often
// the watch looks: tests shorten them.
struct Timing {
    int waitMs = 5000, answerMs = 5000, lookMs = 500;
};
void SetTiming(const Timing &timing);
Timing CurrentTiming();
Timing DefaultTiming();

// How many times a server answered the watch, and how many attachments it closed: tests wait on
// these.
int AnswersHeard();
int AttachmentsClosed();
// How many attaches MayAttach turned down.
int AttachesRefused();

} // namespace serverwatch
