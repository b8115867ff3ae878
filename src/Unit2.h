/*
 * Declares the dialog TForm1::N7Click opens through Form2, which must be set first.
 */
#pragma once
#include "vcl/Forms.h"

#include "ui_TForm2.h"

class TForm2 : public vcl::TForm, public Ui::TForm2 {
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);

public slots:
    void Button1Click();
};

extern TForm2 *Form2;
