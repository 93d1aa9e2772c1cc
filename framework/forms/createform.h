/*
 * Creates a form and applies its definitions; if that throws, the form is deleted and ref stays
 * unchanged.
 */
#pragma once

#include "forms/formreader.h"
#include "vcl/application.h"
#include "vcl/tform.h"

template<class F>
void kdr::TApplication::CreateForm(F *&ref)
{
    F *form = new F(nullptr);
    try {
        FormReader::apply(form);
    } catch (...) {
        delete form;
        throw;
    }
    /* Set before fireCreate(), so code run by it can already use ref. */
    ref = form;
    form->fireCreate();
}
