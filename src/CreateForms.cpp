/*
 * Initialises the application, titles it, then creates the windows in order; Form1 stays first
 * because the main window leads.
 */
#include "CreateForms.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"

void CreateForms(vcl::TApplication &application)
{
    application.Initialize();
    application.SetTitle(QStringLiteral("Kestrune Solutions"));
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    application.CreateForm(Form3);
    application.CreateForm(Form4);
    application.CreateForm(Form5);
}
