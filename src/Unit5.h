/*
 * Declares the dialog TForm1::N9Click opens through Form5, which must be set first.
 */
#pragma once
#include "vcl/Forms.h"

#include "ui_TForm5.h"

class TForm5 : public vcl::TForm, public Ui::TForm5 {
    Q_OBJECT

public:
    explicit TForm5(QWidget *parent = nullptr);

public slots:
    void Button1Click();
};

extern TForm5 *Form5;
