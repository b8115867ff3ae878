/*
 * Fills the form from its designed layout; one click handler closes it, another shows a message.
 */
#include "Unit4.h"

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent) : vcl::TForm(parent)
{
    setupUi(this);
    InitLayout();
}

void TForm4::Button1Click()
{
    close();
}

void TForm4::Image1Click()
{
    vcl::ShowMessage(QStringLiteral("Поздравляем, Вы нашли пасхалку!"));
}
