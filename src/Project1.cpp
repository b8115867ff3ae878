// Kestrune Solutions: a reader for a catalogue of game walkthroughs.
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Qt takes its own options (display, platform); the program takes none.
    const std::unique_ptr<QApplication> toolkit = vcl::StartToolkit(argc, argv);
    vcl::TApplication application;
    vcl::Application = &application;
    vcl::Guarded([] {
        vcl::Application->Initialize();
        vcl::Application->SetTitle(QStringLiteral("Kestrune Solutions"));
        vcl::Application->CreateForm(Form1);
        vcl::Application->CreateForm(Form2);
        vcl::Application->CreateForm(Form3);
        vcl::Application->CreateForm(Form4);
        vcl::Application->CreateForm(Form5);
        vcl::Application->Run();
    });
    return 0;
}
