// A view: one window's presentation of a document.
#include "platform/view.h"

#include "platform/document.h"

CView::~CView()
{
    RemoveFromDocument();
}

void CView::RemoveFromDocument()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}
