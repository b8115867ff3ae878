#pragma once
// Answers the message boxes and modal forms that the program opens during a test, which has
// no user to close them, and records what they showed.
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// While it lives, a message box that appears with no BoxCatcher answering it fails the running
// test within a second, naming the box's text, and is closed, so the suite goes on.
class UnexpectedBoxes : public QObject {
public:
    UnexpectedBoxes();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    bool plainText;
    bool underOverrideCursor; // an application cursor, such as the busy one, was set
    bool readAsAlert;         // a screen reader is given an alert whose text is the message
};

// Fails the test loudly (abort) if the guarded scope takes longer than the limit: a hang in
// the GUI thread stops every timer, so only another thread can notice it.
class Watchdog {
public:
    explicit Watchdog(int seconds, const char *what);
    ~Watchdog();

private:
    struct State;
    State *state_;
};

// While it lives, message boxes are answered (and recorded) and modal forms handed to
// onModalForm; a box or form left open fails the test within a minute instead of hanging.
class BoxCatcher : public QObject {
public:
    BoxCatcher();
    ~BoxCatcher() override;
    static bool Active(); // some test is answering boxes now
    QList<ShownBox> boxes;
    // Called for a modal window that is not a message box; it must hide it.
    std::function<void(QWidget *)> onModalForm;

private:
    void Poll();
    QTimer timer_;
    Watchdog watchdog_{60, "a message box or modal window left open"};
};
