/*
 * Fills the form from its designed layout; Button1Click closes it.
 */
#include "Unit2.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent) : vcl::TForm(parent)
{
    setupUi(this);
    InitLayout();
}

void TForm2::Button1Click()
{
    close();
}
