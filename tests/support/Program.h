#pragma once
// Starts the program inside a test process as its entry point does, minus the message loop.
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"

#include "Catalogue.h"

#include <QtTest>

#include <memory>

inline std::unique_ptr<vcl::TApplication> StartProgram()
{
    auto application = std::make_unique<vcl::TApplication>();
    vcl::Application = application.get();
    application->Initialize();
    application->SetTitle(QStringLiteral("Kestrune Solutions"));
    application->CreateForm(Form1);
    application->CreateForm(Form2);
    application->CreateForm(Form3);
    application->CreateForm(Form4);
    application->CreateForm(Form5);
    return application;
}

inline QStringList Paths()
{
    QStringList paths;
    for (int i = 0; i < FileCount; ++i)
        paths << QString::fromLatin1(FilePaths[size_t(i)].toPercentEncoding("/"));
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
