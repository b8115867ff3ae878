/*
 * Deals with modal windows from inside their own event loops, where timers still run. BoxCatcher
 * polls every 10 ms, records and answers message boxes and passes other modal windows to a
 * callback. UnexpectedBoxes watches the application's events and fails the test for a box shown
 * while the shared count of catchers is zero. Watchdog waits on a separate thread and aborts the
 * process if its scope has not ended in time.
 */
#include "Modal.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

bool ReadAsAlert(QMessageBox *box)
{
    QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(box);
    if (!alert || alert->role() != QAccessible::AlertMessage)
        return false;
    for (int i = 0; i < alert->childCount(); ++i)
        if (QAccessibleInterface *child = alert->child(i))
            if (child->role() == QAccessible::StaticText && child->text(QAccessible::Name) == box->text())
                return true;
    return false;
}

} // namespace

namespace {
int Catchers = 0;
}

UnexpectedBoxes::UnexpectedBoxes()
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool UnexpectedBoxes::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && !BoxCatcher::Active())
        if (auto *box = qobject_cast<QMessageBox *>(watched)) {
            const QByteArray message = "a message box nobody expected: " + box->text().toUtf8();
            QTest::qFail(message.constData(), __FILE__, __LINE__);
            // Runs in the box's own loop; with box as the context, the call is dropped if the box
            // is destroyed first.
            QTimer::singleShot(500, box, [box] {
                if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                    ok->click();
                else
                    box->reject();
            });
        }
    return false;
}

BoxCatcher::~BoxCatcher()
{
    --Catchers;
}

bool BoxCatcher::Active()
{
    return Catchers > 0;
}

BoxCatcher::BoxCatcher()
{
    ++Catchers;
    connect(&timer_, &QTimer::timeout, this, &BoxCatcher::Poll);
    timer_.start(10);
}

void BoxCatcher::Poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        // Recorded before the click, which closes the box and ends its loop.
        boxes.append({box->windowTitle(), box->text(), box->icon(), box->textFormat() == Qt::PlainText,
            QGuiApplication::overrideCursor() != nullptr, ReadAsAlert(box)});
        box->button(QMessageBox::Ok)->click();
    } else if (onModalForm) {
        onModalForm(modal);
    }
}

struct Watchdog::State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

Watchdog::Watchdog(int seconds, const char *what) : state_(new State)
{
    // Copied because the thread may outlive the caller's text: ProgramTest::init passes the bytes
    // of a local array.
    const std::string name(what);
    state_->thread = std::thread([state = state_, seconds, name] {
        std::unique_lock<std::mutex> lock(state->mutex);
        // The condition is tested before waiting too, so an end that came first is not missed.
        if (!state->done.wait_for(lock, std::chrono::seconds(seconds), [state] { return state->finished; })) {
            std::fprintf(stderr, "FAIL: %s did not finish within %d s (hang)\n", name.c_str(), seconds);
            std::abort();
        }
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->finished = true;
    }
    state_->done.notify_one();
    // The thread uses the state until it returns, so the state is deleted after the join.
    state_->thread.join();
    delete state_;
}
