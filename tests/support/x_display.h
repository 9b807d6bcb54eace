#pragma once
// A real X server for tests that must go through the window system as a user's input does: a
// private Xvfb on a display number it chooses itself (-displayfd), the test program started again
// on it as a child window program (QT_QPA_PLATFORM=xcb), and the mouse and keys given by xdotool
// through the X server, so that pop-ups, grabs and focus behave as on a desktop.
//
//   XDisplay x;
//   ASSERT_TRUE(x.Start());
//   XChild child(x, "DatePickerOnX.DISABLED_Window");
//   ASSERT_TRUE(child.Start());
//   const QStringList ready = child.WaitForLine("ready");  // "ready 140 112"
//   x.Input({"mousemove", "140", "112", "click", "1"});
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class XDisplay {
public:
    XDisplay() = default;
    ~XDisplay(); // the server is stopped
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    // Starts Xvfb with one screen of that size; false (with Error()) when it did not come up.
    bool Start(int width = 1024, int height = 768);
    // ":N"
    QString Name() const { return name_; }
    QString Error() const { return error_; }
    // Runs xdotool with these arguments on this display and waits for it to end; true when it did
    // its work (it returns once the X server has taken the events).
    bool Input(const QStringList &arguments);

private:
    QProcess server_;
    QString name_, error_;
};

// The test program itself on the display, running the one (disabled) test given: a window
// program for the parent test to drive. It tells its state by lines on its standard output.
class XChild {
public:
    XChild(const XDisplay &display, const QString &gtestName);
    ~XChild(); // killed when still running
    XChild(const XChild &) = delete;
    XChild &operator=(const XChild &) = delete;

    bool Start();
    // The next line (words split at blanks) whose first word is `word`, waiting for the child to
    // write it; empty when the child ended or wrote none within the bounded time of a stuck run.
    QStringList WaitForLine(const QString &word, int timeoutMs = 30000);
    // Everything the child wrote, for the message of a failing test.
    QString Transcript() const { return transcript_; }

    // In the child: a state line for the parent ("text 06/20/2030").
    static void Tell(const QString &line);

private:
    QProcess process_;
    QString display_, test_;
    QByteArray pending_;
    QString transcript_;
};

} // namespace testsupport
