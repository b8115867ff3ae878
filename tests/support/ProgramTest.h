#pragma once
// The base of every test of the running program: each test function (each row of its table)
// gets a program of its own, started on a fresh copy of the suite's catalogue (see BuildTree),
// its main window shown or not, with a layout error failing the test; it is gone again when
// the function ends, so nothing one test changes reaches the next. A suite that needs more
// set-up of each program overrides Started(); it defines no init() or cleanup() of its own,
// which would hide the base's (the suite fails at its first test if it does). A test function
// that runs past two minutes (a loop that never ends, in the window's thread) ends the suite
// then, naming the function, rather than at ctest's time limit.
#include "Modal.h"
#include "Program.h"

#include <QObject>

#include <memory>

class ProgramTest : public QObject {
    Q_OBJECT

protected:
    ProgramTest(QByteArray tree, bool shown) : tree_(std::move(tree)), shown_(shown) {}
    // Runs after the program of a test function is up.
    virtual void Started() {}

    std::unique_ptr<RunningProgram> program_;
    UnexpectedBoxes unexpected_; // a box no test asked for fails the test, never hangs it

private slots:
    void init();
    void cleanup();

private:
    std::unique_ptr<Watchdog> watchdog_;
    QByteArray tree_;
    bool shown_;
};
