/*
 * Fills the form from its designed layout; Button1Click closes it.
 */
#include "Unit5.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent) : vcl::TForm(parent)
{
    setupUi(this);
    InitLayout();
}

void TForm5::Button1Click()
{
    close();
}
