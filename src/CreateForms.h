#pragma once
// The program's start-up, minus the message loop: the entry point runs it, and so do the tests
// and the benchmark. A new window is added here, nowhere else.
#include "vcl/Forms.h"

// Sets up the application and creates every window, the main one first.
void CreateForms(vcl::TApplication &application);
