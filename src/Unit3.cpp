/*
 * Fills the form from its designed layout; Button1Click closes it.
 */
#include "Unit3.h"

TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent) : vcl::TForm(parent)
{
    setupUi(this);
    InitLayout();
}

void TForm3::Button1Click()
{
    close();
}
