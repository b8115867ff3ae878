#pragma once
// The program running inside a test process, on a catalogue built for the test.
#include "Startup.h"

#include "Catalogue.h"

#include <QtTest>

inline QStringList Paths()
{
    QStringList paths;
    for (int line = 0; line < Form1->ListBox1->Count(); ++line)
        paths << QString::fromLatin1(Form1->PathOf(line).toPercentEncoding("/"));
    return paths;
}

// The program started in a temporary working directory holding the given catalogue tree
// (see BuildTree), its main window shown or not. The forms go before the folder does.
class RunningProgram {
public:
    explicit RunningProgram(const QByteArray &tree = "files/", bool shown = true)
    {
        built = BuildTree(fixture, tree);
        application = StartProgram();
        if (shown) {
            Form1->show();
            exposed = built && QTest::qWaitForWindowExposed(Form1);
        }
    }
    ~RunningProgram() { application.reset(); }
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    CatalogueFixture fixture;
    std::unique_ptr<vcl::TApplication> application;
    bool built = false;
    bool exposed = false; // shown, on a catalogue that was built
};
