// Documents and views: attaching, detaching, the first view, and the two ends' lifetimes.
#include <gtest/gtest.h>
#include <memory>

#include "platform/document.h"
#include "platform/view.h"

namespace
{

// Checks that a document's list of views and each view's pointer to its document stay in step
// through adding, removing, moving, closing and destruction. This document counts the calls of its
// change hook, so a test can tell a real change from a request that had no effect.
class CCountingDoc : public CDocument
{
public:
    int changes = 0;

protected:
    void OnChangedViewList() override { ++changes; }
};

class CPlainView : public CView
{
public:
    void OnDraw(CDC*) override {}
};

} // namespace

TEST(DocumentViews, AttachDetachAndTheFirstView)
{
    CCountingDoc doc;
    CPlainView first, second;
    EXPECT_EQ(doc.GetFirstView(), nullptr);
    doc.AddView(&first);
    doc.AddView(&second);
    doc.AddView(&first); // already attached: nothing changes
    EXPECT_EQ(doc.GetViewCount(), 2u);
    EXPECT_EQ(doc.GetFirstView(), &first);
    EXPECT_EQ(doc.GetView(1), &second);
    EXPECT_EQ(doc.GetView(2), nullptr);
    EXPECT_EQ(first.GetDocument(), &doc);
    EXPECT_EQ(doc.changes, 2);

    doc.RemoveView(&first);
    EXPECT_EQ(doc.GetFirstView(), &second);
    EXPECT_EQ(first.GetDocument(), nullptr);
    doc.RemoveView(&first); // not attached: ignored
    EXPECT_EQ(doc.changes, 3);
}

TEST(DocumentViews, ViewMovesBetweenDocuments)
{
    CCountingDoc one, two;
    CPlainView view;
    one.AddView(&view);
    // Adding to the second document must first take the view out of the first, so a view never has
    // two documents.
    two.AddView(&view);
    EXPECT_EQ(one.GetViewCount(), 0u);
    EXPECT_EQ(one.GetFirstView(), nullptr);
    EXPECT_EQ(two.GetFirstView(), &view);
    EXPECT_EQ(view.GetDocument(), &two);
}

TEST(DocumentViews, EitherEndMayGoFirst)
{
    CCountingDoc doc;
    {
        CPlainView view;
        doc.AddView(&view);
    }
    // The view's destruction has to detach it, or the document would keep a pointer to a dead
    // object.
    EXPECT_EQ(doc.GetViewCount(), 0u);
    EXPECT_EQ(doc.GetFirstView(), nullptr);

    CPlainView view;
    {
        auto shortLived = std::make_unique<CCountingDoc>();
        shortLived->AddView(&view);
    }
    // The other way round: the dying document clears the pointer in a view that lives on.
    EXPECT_EQ(view.GetDocument(), nullptr);
}

TEST(DocumentViews, CloseDetachesEveryView)
{
    CCountingDoc doc;
    CPlainView first, second;
    doc.AddView(&first);
    doc.AddView(&second);
    // Both views are locals, so closing may only detach them, not delete them.
    doc.OnCloseDocument();
    EXPECT_EQ(doc.GetViewCount(), 0u);
    EXPECT_EQ(first.GetDocument(), nullptr);
    EXPECT_EQ(second.GetDocument(), nullptr);
}
