/*
 * Declares the dialog TForm1::N5Click opens through Form4, which must be set first.
 */
#pragma once
#include "vcl/Forms.h"

#include "ui_TForm4.h"

class TForm4 : public vcl::TForm, public Ui::TForm4 {
    Q_OBJECT

public:
    explicit TForm4(QWidget *parent = nullptr);

public slots:
    void Button1Click();
    void Image1Click();
};

extern TForm4 *Form4;
