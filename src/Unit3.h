/*
 * Declares the dialog TForm1::N8Click opens through Form3, which must be set first.
 */
#pragma once
#include "vcl/Forms.h"

#include "ui_TForm3.h"

class TForm3 : public vcl::TForm, public Ui::TForm3 {
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);

public slots:
    void Button1Click();
};

extern TForm3 *Form3;
