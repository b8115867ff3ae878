#pragma once
// The base of every test of the running program: the program started once on a catalogue of
// the test's own (see BuildTree), its main window shown or not, with a layout error failing
// the test. A test that needs more set-up defines initTestCase and calls StartOnce first.
// After every test function the main window is put back as the program starts: no search
// text, no section chosen (and the list scanned again if either was set), the find row closed
// and empty, the zoom at 100%. A suite defines no cleanup() of its own, which would hide this
// one (StartOnce fails the suite that does); it overrides Reset() for more. A test function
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
    void StartOnce();
    virtual void Reset() {}

    std::unique_ptr<RunningProgram> program_;
    UnexpectedBoxes unexpected_; // a box no test asked for fails the test, never hangs it

private slots:
    void initTestCase() { StartOnce(); }
    void init();
    void cleanup();
    void cleanupTestCase() { program_.reset(); }

private:
    std::unique_ptr<Watchdog> watchdog_;
    QByteArray tree_;
    bool shown_;
};
