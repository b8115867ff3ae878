#include "Modal.h"

#include <QAbstractButton>
#include <QApplication>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

BoxCatcher::BoxCatcher()
{
    connect(&timer_, &QTimer::timeout, this, &BoxCatcher::Poll);
    timer_.start(10);
}

void BoxCatcher::Poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        boxes.append({box->windowTitle(), box->text(), box->icon(), box->textFormat() == Qt::PlainText,
                      QGuiApplication::overrideCursor() != nullptr});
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
    const std::string name(what);
    state_->thread = std::thread([state = state_, seconds, name] {
        std::unique_lock<std::mutex> lock(state->mutex);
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
    state_->thread.join();
    delete state_;
}
