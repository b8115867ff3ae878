// Kestrune Solutions: a reader for a catalogue of game walkthroughs.
#include "CreateForms.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Qt takes its own options (display, platform); the program takes none.
    const std::unique_ptr<QApplication> toolkit = vcl::StartToolkit(argc, argv);
    vcl::TApplication application;
    vcl::Application = &application;
    vcl::Guarded([&application] {
        CreateForms(application);
        application.Run();
    });
    return 0;
}
