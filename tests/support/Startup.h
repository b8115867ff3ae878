#pragma once
// The program as its entry point starts it (src/CreateForms.h), minus the message loop, for tests
// and the benchmark.
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"

#include "CreateForms.h"

#include <memory>

inline std::unique_ptr<vcl::TApplication> StartProgram()
{
    auto application = std::make_unique<vcl::TApplication>();
    vcl::Application = application.get();
    CreateForms(*application);
    return application;
}
