#pragma once
// The program's start-up as its entry point (src/Project1.cpp) runs it, minus the message
// loop, for tests and the benchmark: a new window is added here and there, nowhere else.
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"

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
